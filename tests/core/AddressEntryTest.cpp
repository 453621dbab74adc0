#include "BrowserFixture.h"

#include "TempDir.h"
#include "pages/LoadFailure.h"
#include "places/History.h"

using namespace tolva;
using Kind = Suggestion::Kind;

namespace {

struct AddressEntryTest : test::BrowserFixture {
  test::TempDir dir;
  std::unique_ptr<History> history;

  void SetUp() override {
    BrowserFixture::SetUp();
    history = std::make_unique<History>(dir / "history.json", clock);
    history->record("https://arbor.test/trees", "Trees");
    // The browser gets a plain pointer while the fixture keeps ownership, so the history has to
    // outlive every use the browser makes of it.
    browser->history = history.get();
  }
  // The reverse of SetUp: the base is torn down while the history still exists, so the browser's
  // pointer does not dangle during that step.
  void TearDown() override {
    BrowserFixture::TearDown();
    history.reset();
  }

  // Calling back() on an empty container is undefined, so no load reads as "" and a comparison
  // with an expected address simply fails.
  std::string lastLoad() const { return log->loads.empty() ? "" : log->loads.back(); }
  // The browser's tab list order with a selected, loaded tab to type over.
  std::shared_ptr<Tab> loaded(const std::string& url = "https://start.test/") {
    auto tab = add(url);
    // add leaves the selection where it was, which the switcher tests rely on, so the new tab has
    // to be chosen explicitly.
    choose(tab);
    return tab;
  }
};

}  // namespace

TEST_F(AddressEntryTest, OffersFollowTheTypedText) {
  loaded();
  browser->address.edit();
  browser->address.change("arb");
  // One recorded page gives three offers: the root of its host, which was never visited itself,
  // the page, and a search for the text.
  ASSERT_EQ(browser->address.offers().size(), 3u);
  EXPECT_EQ(browser->address.offers()[0].url, "https://arbor.test/") << "the visited host's root first";
  EXPECT_EQ(browser->address.offers()[1].url, "https://arbor.test/trees");
  // The completion holds only what follows the typed text: "arb" + "or.test" = "arbor.test", which
  // pickedOffer returns while nothing is highlighted.
  EXPECT_EQ(browser->address.ending(), std::optional<std::string>("or.test"));
  EXPECT_EQ(browser->address.pickedOffer(), "arbor.test");
  EXPECT_EQ(browser->address.offers().back().kind, Kind::search) << "a word reads as a search";
  EXPECT_EQ(browser->address.offers().back().key, "arb");

  browser->address.change("arbor.test");
  for (const auto& offer : browser->address.offers()) EXPECT_NE(offer.kind, Kind::search) << "an address is not searched";

  // The hint is planted by hand so that its removal by the next change can be seen.
  browser->address.refusalHint.set("old");
  browser->address.change(" \t ");
  EXPECT_TRUE(browser->address.offers().empty());
  EXPECT_FALSE(browser->address.ending());
  EXPECT_FALSE(browser->address.refusalHint()) << "every edit clears the hint";
}

// The highlight is an offer's index or nothing, so three offers make a ring of four positions.
// Forward from index 2 comes no highlight, and backward from no highlight comes index 2.
TEST_F(AddressEntryTest, ArrowsWrapThroughNoHighlight) {
  loaded();
  browser->address.change("arb");
  const int n = static_cast<int>(browser->address.offers().size());
  ASSERT_EQ(n, 3);
  struct Step {
    int by;
    std::optional<int> picked;
  };
  for (auto [by, want] : std::vector<Step>{{1, 0}, {1, 1}, {1, 2}, {1, std::nullopt}, {-1, 2}, {-1, 1}, {-1, 0},
                                           {-1, std::nullopt}}) {
    browser->address.pickOffer(by);
    EXPECT_EQ(browser->address.picked(), want) << "step " << by;
  }
  // The steps above end on no highlight, so one step forward lands on index 0, and pickedOffer now
  // gives that offer's key.
  browser->address.pickOffer(1);
  EXPECT_EQ(browser->address.pickedOffer(), browser->address.offers()[0].key);
  browser->address.change("");
  browser->address.pickOffer(1);
  EXPECT_FALSE(browser->address.picked()) << "no offers: nothing to highlight";
}

TEST_F(AddressEntryTest, ReturnLoadsRefusesOrSwitches) {
  struct Case {
    const char* name;
    std::string typed;
    int pick;  // -1: no highlight
    std::string loads;  // empty: refused
  };
  // For "arb" the offers are root, page and search, so pick 1 is the visited page and pick 2 the
  // search. The first row has no highlight and loads the text with its completion, "arb" +
  // "or.test", with https put in front.
  const std::vector<Case> cases = {
      {"completed text", "arb", -1, "https://arbor.test"},
      {"highlighted page", "arb", 1, "https://arbor.test/trees"},
      {"highlighted search", "arb", 2, "https://search.test/?q=arb"},
      {"plain words searched", "two words", -1, "https://search.test/?q=two+words"},
      {"an address as typed", "kite.test/a", -1, "https://kite.test/a"},
      {"blanks refused", "   ", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loaded();
    browser->address.edit();
    browser->address.change(c.typed);
    // Stepping starts from no highlight, so pick + 1 steps end on index pick: -1 takes none and 2
    // takes three.
    for (int i = 0; i <= c.pick; ++i) browser->address.pickOffer(1);
    // refusals is a running count, so the check below is that it grows by one, not that it has a
    // certain value.
    const int refusals = browser->address.refusals();
    log->loads.clear();
    browser->address.submitTyped();
    if (c.loads.empty()) {
      EXPECT_EQ(browser->address.refusals(), refusals + 1);
      EXPECT_TRUE(browser->address.refusalHint());
      EXPECT_TRUE(browser->address.editing()) << "a refusal keeps the field open with its text";
      EXPECT_EQ(browser->address.typed(), c.typed);
      EXPECT_TRUE(log->loads.empty());
    } else {
      EXPECT_EQ(lastLoad().rfind(c.loads, 0), 0u) << lastLoad();
      EXPECT_FALSE(browser->address.editing());
      EXPECT_EQ(browser->address.typed(), "");
      EXPECT_TRUE(browser->address.offers().empty());
    }
    // A refused case leaves the field open, so it is closed here whatever the outcome was.
    browser->address.endEditing();
  }
}

TEST_F(AddressEntryTest, ACompletedTextThatIsNoAddressIsRefusedNotSearched) {
  loaded();
  browser->address.change("two");
  // The joined text is "two words", which is searched when typed in full. As typed text plus
  // completion it is taken only as an address, and it is refused because it is none.
  browser->address.ending.set(" words");  // "two" alone would be searched
  log->loads.clear();
  int refusals = browser->address.refusals();
  browser->address.submitTyped();
  EXPECT_EQ(browser->address.refusals(), refusals + 1);
  EXPECT_TRUE(log->loads.empty());
}

TEST_F(AddressEntryTest, TabSwitcherOffersOtherTabsMostRecentFirst) {
  auto a = loaded("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  addBlank();
  // The times differ from the order in which the tabs were added, so b (30) before c (20) can only
  // come from recency. a is missing because it is active, not because it is oldest.
  a->touched = 10;
  b->touched = 30;
  c->touched = 20;
  browser->summon();
  EXPECT_TRUE(browser->address.summoning());
  ASSERT_EQ(browser->address.offers().size(), 2u) << "the active tab and blank tabs are left out";
  EXPECT_EQ(browser->address.offers()[0].tab, std::optional<std::string>(b->id()));
  EXPECT_EQ(browser->address.offers()[1].tab, std::optional<std::string>(c->id()));
  // The first offer is highlighted from the start, so Return without any arrow key goes to the
  // most recently used other tab.
  EXPECT_EQ(browser->address.picked(), std::optional<int>(0));

  browser->address.submitTyped();
  EXPECT_EQ(browser->tabList.activeID(), std::optional<std::string>(b->id()));
  EXPECT_FALSE(browser->address.summoning());
  EXPECT_FALSE(browser->address.editing());

  browser->summon();
  browser->address.change("zzz");
  EXPECT_TRUE(browser->address.offers().empty());
  browser->address.change("  ");
  // With blank text and no highlight, submit has nothing to act on. Outside the switcher that is a
  // refusal which keeps the field open; in the switcher it just closes the field.
  browser->address.picked.set(std::nullopt);
  log->loads.clear();
  browser->address.submitTyped();
  EXPECT_FALSE(browser->address.editing()) << "an empty switcher is left without loading";
  EXPECT_TRUE(log->loads.empty());
}

TEST_F(AddressEntryTest, AClickedTabOfferWhoseTabClosedLoadsItsAddress) {
  auto a = loaded("https://a.test/");
  auto b = add("https://b.test/page");
  browser->summon();
  ASSERT_FALSE(browser->address.offers().empty());
  // Copied by value, so that it still describes b after the tab is closed, whatever becomes of the
  // list of offers.
  Suggestion offer = browser->address.offers().front();
  browser->close(*b);
  log->loads.clear();
  browser->address.openOffer(offer);
  // The offer's tab id no longer leads to a tab, so its url is loaded instead and the selection
  // stays on a.
  EXPECT_EQ(browser->tabList.activeID(), std::optional<std::string>(a->id()));
  EXPECT_EQ(lastLoad(), "https://b.test/page");
  EXPECT_FALSE(browser->address.editing());
  EXPECT_FALSE(browser->address.picked());
}

// A blank tab shows the field, unless a panel over the page has the window; asking for the field (Ctrl+L)
// still brings it up over the panel.
TEST_F(AddressEntryTest, APanelOverABlankTabKeepsTheFieldAwayUntilItIsAskedFor) {
  choose(addBlank());
  ASSERT_TRUE(browser->address.showsOmnibox());
  using Panel = PanelsModel::Panel;
  for (Panel panel : {Panel::settings, Panel::welcome, Panel::passwords, Panel::history, Panel::downloads, Panel::review}) {
    browser->panels.show(panel);
    EXPECT_FALSE(browser->address.showsOmnibox()) << static_cast<int>(panel);
    // An explicit edit outranks the panel, and only until endEditing. Once the panel closes the
    // field is back without being asked for, because the tab is blank.
    browser->address.edit();
    EXPECT_TRUE(browser->address.showsOmnibox()) << static_cast<int>(panel);
    browser->address.endEditing();
    browser->panels.close(panel);
    EXPECT_TRUE(browser->address.showsOmnibox()) << static_cast<int>(panel);
  }
  // The bookmarks menu goes through the same show call as the panels above, but it does not count
  // as covering the page.
  browser->panels.show(Panel::bookmarksMenu);
  EXPECT_TRUE(browser->address.showsOmnibox()) << "a dropdown leaves the field where it is";
}

// endEditing depends on the tab. On a loaded page it empties and hides the field; on a failed load
// or a blank tab both the text and the field stay.
TEST_F(AddressEntryTest, LeavingTheFieldKeepsWhatStillNeedsEditing) {
  auto tab = loaded("https://a.test/");
  // edit starts from the current tab's address, not from an empty field.
  browser->address.edit();
  EXPECT_EQ(browser->address.typed(), "https://a.test/");
  EXPECT_TRUE(browser->address.showsOmnibox());
  browser->address.endEditing();
  EXPECT_EQ(browser->address.typed(), "");
  EXPECT_FALSE(browser->address.showsOmnibox());

  // The failure is set straight on the tab, and that is enough to show the field although nobody
  // is editing.
  tab->failure.set(LoadFailure{-1004, std::string("https://down.test/")});
  EXPECT_TRUE(browser->address.showsOmnibox()) << "a failed load keeps the field up";
  browser->address.editFailed(std::string("https://down.test/"));
  EXPECT_EQ(browser->address.typed(), "https://down.test/");
  browser->address.endEditing();
  EXPECT_EQ(browser->address.typed(), "https://down.test/") << "the failed address stays to be mended";

  auto blank = addBlank();
  choose(blank);
  browser->address.change("half typed");
  browser->address.endEditing();
  EXPECT_EQ(browser->address.typed(), "half typed");
  EXPECT_TRUE(browser->address.showsOmnibox());
}

TEST_F(AddressEntryTest, PasteAndGo) {
  loaded();
  std::optional<std::string> board;
  browser->address.readClipboard = [&](std::function<void(std::optional<std::string>)> give) { give(board); };
  struct Case {
    std::optional<std::string> text;
    std::string loads;  // empty: refused
  };
  // A clipboard without text and one with only blanks are both refused. Line breaks around an
  // address are trimmed, and text that is no address is searched, as when typed.
  for (const auto& [text, loads] : std::vector<Case>{{std::nullopt, ""},
                                                     {std::string(" \n "), ""},
                                                     {std::string("\n kite.test/p \n"), "https://kite.test/p"},
                                                     {std::string("find me"), "https://search.test/?q=find+me"}}) {
    board = text;
    log->loads.clear();
    int refusals = browser->address.refusals();
    browser->address.pasteAndGo();
    if (loads.empty()) {
      EXPECT_EQ(browser->address.refusals(), refusals + 1) << text.value_or("(nothing)");
      EXPECT_TRUE(log->loads.empty());
    } else {
      EXPECT_EQ(lastLoad().rfind(loads, 0), 0u) << lastLoad();
    }
  }
}

TEST_F(AddressEntryTest, WithNoTabNothingLoadsAndTheFieldCloses) {
  // No tab has been added, so even a valid address has nowhere to load, yet the field still
  // closes.
  browser->address.edit();
  browser->address.change("kite.test");
  browser->address.submitTyped();
  EXPECT_TRUE(log->loads.empty());
  EXPECT_FALSE(browser->address.editing());
}

TEST_F(AddressEntryTest, ClearingHistoryIsWrittenAtOnce) {
  // Puts the seeded visit on disk first; otherwise an empty file at the end would not prove that
  // the clearing was written.
  history->flush();
  browser->clearing.clearHistory();
  EXPECT_EQ(browser->toast.text(), std::optional<std::string>("History cleared"));
  // A second History on the same file sees only what was saved, not what the first one holds in
  // memory.
  History reread(dir / "history.json", clock);
  reread.load();
  EXPECT_TRUE(reread.suggestions("arb", 3).empty()) << "the cleared history is on disk before any delay";
}

// A page visited on a port: what typing offers, what the field shows and where Return goes.
TEST_F(AddressEntryTest, OffersAndCompletionsKeepThePortThePageWasVisitedOn) {
  history->record("http://127.0.0.1:8765/gallery?x=1", "Gallery");
  history->record("https://secure.test:8443/vault", "Vault");
  struct Case {
    std::string typed;
    std::string firstOffer;  // its url; empty: no history offer at all
    std::string shown;       // the field's text with its completion
    std::string loads;       // what Return loads
  };
  const std::vector<Case> cases{
      {"127", "http://127.0.0.1:8765/", "127.0.0.1:8765", "http://127.0.0.1:8765/"},
      {"127.0.0.1", "http://127.0.0.1:8765/", "127.0.0.1:8765", "http://127.0.0.1:8765/"},
      {"127.0.0.1:87", "http://127.0.0.1:8765/", "127.0.0.1:8765", "http://127.0.0.1:8765/"},
      {"127.0.0.1:8765/", "http://127.0.0.1:8765/gallery?x=1", "127.0.0.1:8765/gallery?x=1",
       "http://127.0.0.1:8765/gallery?x=1"},
      {"127.0.0.1:8765/ga", "http://127.0.0.1:8765/gallery?x=1", "127.0.0.1:8765/gallery?x=1",
       "http://127.0.0.1:8765/gallery?x=1"},
      {"http://127.0.0.1:8765/g", "http://127.0.0.1:8765/gallery?x=1", "http://127.0.0.1:8765/g",
       "http://127.0.0.1:8765/g"},
      {"127.0.0.1/gal", "http://127.0.0.1:8765/gallery?x=1", "127.0.0.1/gallery?x=1",
       "http://127.0.0.1:8765/gallery?x=1"},
      {"secure.test/v", "https://secure.test:8443/vault", "secure.test/vault", "https://secure.test:8443/vault"},
      // Another port, text only in a title or inside a path: nothing from the history.
      {"127.0.0.1:9999/", "", "127.0.0.1:9999/", "http://127.0.0.1:9999/"},
      {"127.0.0.1:8765/x", "", "127.0.0.1:8765/x", "http://127.0.0.1:8765/x"},
      {"gallery", "", "gallery", ""},
      {"lery", "", "lery", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    loaded();
    browser->address.edit();
    browser->address.change(c.typed);
    const Suggestion* first = nullptr;
    for (const auto& offer : browser->address.offers())
      if (offer.kind == Kind::visited || offer.kind == Kind::known) {
        first = &offer;
        break;
      }
    if (c.firstOffer.empty()) {
      // Only a visited offer fails the row; a known one is let through. The message reads
      // first->url only on failure, and then first is not null.
      EXPECT_TRUE(!first || first->kind == Kind::known) << first->url;
    } else {
      EXPECT_TRUE(first);
      // The check above does not stop the test, so this guard keeps a missing offer from being
      // dereferenced and lets the remaining rows run.
      if (first) EXPECT_EQ(first->url, c.firstOffer);
    }
    EXPECT_EQ(browser->address.pickedOffer(), c.shown);
    // The two plain words leave loads empty, and for them Return is not tried at all.
    if (!c.loads.empty()) {
      log->loads.clear();
      browser->address.submitTyped();
      EXPECT_EQ(lastLoad(), c.loads);
    }
    browser->address.endEditing();
  }
}

// The browser's summon is the switcher plus what it covers: the review panel and an edit in the tab list.
TEST_F(AddressEntryTest, SummoningClosesTheReviewAndTheTabEdit) {
  auto a = loaded("https://a.test/");
  add("https://b.test/");
  browser->panels.reviewing.set(true);
  browser->tabEditing.editTabAddress(*a);
  ASSERT_TRUE(browser->tabList.editingTab());
  browser->address.change("left over");
  // focusRequest is a counter, so a single new request shows as one more than before.
  const int asked = browser->address.focusRequest();
  browser->summon();
  EXPECT_FALSE(browser->panels.reviewing());
  EXPECT_FALSE(browser->tabList.editingTab());
  EXPECT_EQ(browser->tabList.tabDraft(), "");
  EXPECT_TRUE(browser->address.summoning());
  EXPECT_TRUE(browser->address.editing());
  EXPECT_EQ(browser->address.typed(), "");
  EXPECT_EQ(browser->address.focusRequest(), asked + 1);
}

// Leaving the field ends a control-key stepping through the switcher, so a later release takes no tab.
TEST_F(AddressEntryTest, LeavingTheFieldEndsCycling) {
  loaded("https://a.test/");
  add("https://b.test/");
  browser->summon();
  // Set by hand, since no key events are sent here; endEditing has to clear it together with the
  // switcher itself.
  browser->address.cycling = true;
  browser->address.pickOffer(1);
  browser->address.endEditing();
  EXPECT_FALSE(browser->address.cycling);
  EXPECT_FALSE(browser->address.summoning());
  EXPECT_FALSE(browser->address.editing());
}

// The entry asks the browser's address resolver when it needs it, so answers that change after it was built count,
// for the field and for what the browser parses through it (a dropped text).
TEST_F(AddressEntryTest, ResolverAnswersAreReadWhenNeeded) {
  loaded();
  addresses.typed = [](const std::string& text) -> std::optional<std::string> {
    if (text == "home") return std::string("https://home.test/");
    return std::nullopt;
  };
  addresses.engine = [](const std::string& text) -> std::optional<std::string> {
    return "https://other.test/?s=" + text;
  };
  struct Case {
    std::string text;
    std::optional<std::string> url;
  };
  for (const auto& c : std::vector<Case>{{"home", "https://home.test/"}, {"kite.test", "https://other.test/?s=kite.test"}}) {
    EXPECT_EQ(browser->address.searchURL(c.text), c.url) << c.text;
    browser->address.edit();
    browser->address.change(c.text);
    log->loads.clear();
    browser->address.submitTyped();
    EXPECT_EQ(lastLoad(), c.url.value_or("")) << c.text;
  }
  const auto before = browser->tabList.tabs().size();
  // Dropped text takes the same resolver, but opens in a new tab that becomes the current one.
  EXPECT_TRUE(browser->openDropped({{Browser::Dropped::Kind::text, "home"}}));
  EXPECT_EQ(browser->tabList.tabs().size(), before + 1);
  EXPECT_EQ(browser->current()->address(), std::optional<std::string>("https://home.test/"));
}

// Closing a tab or switching space resets the field through the entry: closed, empty, no hint, no offers.
TEST_F(AddressEntryTest, ResetClosesAndEmptiesTheField) {
  loaded();
  browser->address.edit();
  browser->address.change("arb");
  ASSERT_FALSE(browser->address.offers().empty());
  // "arb" has already produced offers and a completion; with the hint added, each thing that reset
  // must clear is set beforehand.
  browser->address.refusalHint.set("old");
  browser->address.reset();
  EXPECT_FALSE(browser->address.editing());
  EXPECT_EQ(browser->address.typed(), "");
  EXPECT_FALSE(browser->address.refusalHint());
  EXPECT_TRUE(browser->address.offers().empty());
  EXPECT_FALSE(browser->address.ending());
}

// A paste that would leave the field longer than it holds is refused whole, and the toast says so, instead
// of the toolkit keeping its first 65,535 characters without a word; up to the limit everything is taken.
TEST_F(AddressEntryTest, MoreThanTheFieldHoldsIsRefusedWithAWord) {
  loaded();
  browser->address.edit();
  // The limit itself is still accepted and leaves the toast empty. 1 << 20 is 1,048,576, well over
  // it, and that refusal also sets the toast.
  EXPECT_TRUE(browser->address.takes(AddressEntry::longest));
  EXPECT_EQ(browser->toast.text(), std::nullopt);
  EXPECT_FALSE(browser->address.takes(1 << 20));
  EXPECT_EQ(browser->toast.text(),
            std::optional<std::string>("Too long for the address field (at most 64 KB); nothing was pasted"));
}
