/*
 * Exercises the address field through the browser's own members. editAddress or summon opens it,
 * change works out offers and completion from the text, pickOffer moves the highlight, and
 * submitTyped, openOffer or pasteAndGo act on the result. A successful action closes and empties
 * the field; a refusal raises a counter and leaves the text alone. Tests watch this state together
 * with log->loads, the record of what was loaded, and begin with one visited page in the history.
 */
#include "BrowserFixture.h"

#include "TempDir.h"
#include "pages/LoadFailure.h"
#include "places/History.h"

using namespace tolva;
using Kind = Suggestion::Kind;

namespace {

struct BrowserAddress : test::BrowserFixture {
  test::TempDir dir;
  std::unique_ptr<History> history;

  void SetUp() override {
    BrowserFixture::SetUp();
    history = std::make_unique<History>(dir / "history.json", clock);
    history->record("https://arbor.test/trees", "Trees");
    // Only a raw pointer is handed over; the fixture stays the owner and must keep the history
    // alive while the browser uses it.
    browser->history = history.get();
  }
  void TearDown() override {
    // The base goes first, so the history is released only after the browser fixture has been torn
    // down.
    BrowserFixture::TearDown();
    history.reset();
  }

  // The empty case is handled apart because back() needs at least one element.
  std::string lastLoad() const { return log->loads.empty() ? "" : log->loads.back(); }
  // The browser's tab list order with a selected, loaded tab to type over.
  std::shared_ptr<Tab> loaded(const std::string& url = "https://start.test/") {
    auto tab = add(url);
    choose(tab);
    return tab;
  }
};

}  // namespace

TEST_F(BrowserAddress, OffersFollowTheTypedText) {
  loaded();
  browser->editAddress();
  browser->change("arb");
  // The host root is offered although only /trees was recorded; the page and a search for "arb"
  // make up the three.
  ASSERT_EQ(browser->offers().size(), 3u);
  EXPECT_EQ(browser->offers()[0].url, "https://arbor.test/") << "the visited host's root first";
  EXPECT_EQ(browser->offers()[1].url, "https://arbor.test/trees");
  // Typed text and completion are kept apart: "arb" is typed, "or.test" is added, and pickedOffer
  // joins them.
  EXPECT_EQ(browser->ending(), std::optional<std::string>("or.test"));
  EXPECT_EQ(browser->pickedOffer(), "arbor.test");
  EXPECT_EQ(browser->offers().back().kind, Kind::search) << "a word reads as a search";
  EXPECT_EQ(browser->offers().back().key, "arb");

  browser->change("arbor.test");
  for (const auto& offer : browser->offers()) EXPECT_NE(offer.kind, Kind::search) << "an address is not searched";

  browser->refusalHint.set("old");
  browser->change(" \t ");
  EXPECT_TRUE(browser->offers().empty());
  EXPECT_FALSE(browser->ending());
  EXPECT_FALSE(browser->refusalHint()) << "every edit clears the hint";
}

TEST_F(BrowserAddress, ArrowsWrapThroughNoHighlight) {
  loaded();
  browser->change("arb");
  const int n = static_cast<int>(browser->offers().size());
  ASSERT_EQ(n, 3);
  struct Step {
    int by;
    std::optional<int> picked;
  };
  // Having no highlight is a stop of its own between the last offer and the first, so four steps
  // forward return to the start and four steps back do the same.
  for (auto [by, want] : std::vector<Step>{{1, 0}, {1, 1}, {1, 2}, {1, std::nullopt}, {-1, 2}, {-1, 1}, {-1, 0},
                                           {-1, std::nullopt}}) {
    browser->pickOffer(by);
    EXPECT_EQ(browser->picked(), want) << "step " << by;
  }
  browser->pickOffer(1);
  EXPECT_EQ(browser->pickedOffer(), browser->offers()[0].key);
  // Emptying the text removes the offers, and stepping through an empty list has to leave the
  // highlight unset.
  browser->change("");
  browser->pickOffer(1);
  EXPECT_FALSE(browser->picked()) << "no offers: nothing to highlight";
}

TEST_F(BrowserAddress, ReturnLoadsRefusesOrSwitches) {
  struct Case {
    const char* name;
    std::string typed;
    int pick;  // -1: no highlight
    std::string loads;  // empty: refused
  };
  // Picks index the three offers for "arb": 1 is the page, 2 the search. Without a pick, text that
  // has a completion loads as "arbor.test", text that is an address loads as typed, and other
  // words are searched.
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
    browser->editAddress();
    browser->change(c.typed);
    // One step more than the index is needed, as the first step goes from no highlight to 0; for
    // -1 the loop does not run.
    for (int i = 0; i <= c.pick; ++i) browser->pickOffer(1);
    const int refusals = browser->refusals();
    log->loads.clear();
    browser->submitTyped();
    if (c.loads.empty()) {
      EXPECT_EQ(browser->refusals(), refusals + 1);
      EXPECT_TRUE(browser->refusalHint());
      EXPECT_TRUE(browser->editing()) << "a refusal keeps the field open with its text";
      EXPECT_EQ(browser->typed(), c.typed);
      EXPECT_TRUE(log->loads.empty());
    } else {
      // Position 0 limits rfind to the start of the string, so only the beginning of the load is
      // compared and a trailing slash does no harm.
      EXPECT_EQ(lastLoad().rfind(c.loads, 0), 0u) << lastLoad();
      EXPECT_FALSE(browser->editing());
      EXPECT_EQ(browser->typed(), "");
      EXPECT_TRUE(browser->offers().empty());
    }
    browser->endEditing();
  }
}

TEST_F(BrowserAddress, ACompletedTextThatIsNoAddressIsRefusedNotSearched) {
  loaded();
  browser->change("two");
  // Planting a completion gives "two words". Typed whole, it would be searched; with a completion
  // it must be an address or be refused.
  browser->ending.set(" words");  // "two" alone would be searched
  log->loads.clear();
  int refusals = browser->refusals();
  browser->submitTyped();
  EXPECT_EQ(browser->refusals(), refusals + 1);
  EXPECT_TRUE(log->loads.empty());
}

TEST_F(BrowserAddress, TabSwitcherOffersOtherTabsMostRecentFirst) {
  auto a = loaded("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  addBlank();
  // The expected order b, c follows these values from high to low; the active tab a and the blank
  // tab are not offered.
  a->touched = 10;
  b->touched = 30;
  c->touched = 20;
  browser->summon();
  EXPECT_TRUE(browser->summoning());
  ASSERT_EQ(browser->offers().size(), 2u) << "the active tab and blank tabs are left out";
  EXPECT_EQ(browser->offers()[0].tab, std::optional<std::string>(b->id()));
  EXPECT_EQ(browser->offers()[1].tab, std::optional<std::string>(c->id()));
  EXPECT_EQ(browser->picked(), std::optional<int>(0));

  // The highlighted offer names a tab, so submitting selects b instead of loading its address.
  browser->submitTyped();
  EXPECT_EQ(browser->activeID(), std::optional<std::string>(b->id()));
  EXPECT_FALSE(browser->summoning());
  EXPECT_FALSE(browser->editing());

  browser->summon();
  browser->change("zzz");
  EXPECT_TRUE(browser->offers().empty());
  browser->change("  ");
  // Removes the highlight so that submit has neither text nor offer to use. The switcher then
  // closes, where the plain field would count a refusal.
  browser->picked.set(std::nullopt);
  log->loads.clear();
  browser->submitTyped();
  EXPECT_FALSE(browser->editing()) << "an empty switcher is left without loading";
  EXPECT_TRUE(log->loads.empty());
}

TEST_F(BrowserAddress, AClickedTabOfferWhoseTabClosedLoadsItsAddress) {
  auto a = loaded("https://a.test/");
  auto b = add("https://b.test/page");
  browser->summon();
  ASSERT_FALSE(browser->offers().empty());
  // A copy is needed because the tab it names is about to be closed, and the offer is still used
  // afterwards.
  Suggestion offer = browser->offers().front();
  browser->close(*b);
  log->loads.clear();
  browser->openOffer(offer);
  EXPECT_EQ(browser->activeID(), std::optional<std::string>(a->id()));
  EXPECT_EQ(lastLoad(), "https://b.test/page");
  EXPECT_FALSE(browser->editing());
  EXPECT_FALSE(browser->picked());
}

TEST_F(BrowserAddress, LeavingTheFieldKeepsWhatStillNeedsEditing) {
  auto tab = loaded("https://a.test/");
  browser->editAddress();
  EXPECT_EQ(browser->typed(), "https://a.test/");
  EXPECT_TRUE(browser->showsOmnibox());
  // The tab has loaded its page, so nothing is worth keeping and the address that editAddress
  // filled in is dropped.
  browser->endEditing();
  EXPECT_EQ(browser->typed(), "");
  EXPECT_FALSE(browser->showsOmnibox());

  // A failure on the tab shows the field by itself, and it also makes endEditing below keep the
  // text.
  tab->failure.set(LoadFailure{-1004, std::string("https://down.test/")});
  EXPECT_TRUE(browser->showsOmnibox()) << "a failed load keeps the field up";
  browser->editFailedAddress(std::string("https://down.test/"));
  EXPECT_EQ(browser->typed(), "https://down.test/");
  browser->endEditing();
  EXPECT_EQ(browser->typed(), "https://down.test/") << "the failed address stays to be mended";

  auto blank = addBlank();
  choose(blank);
  browser->change("half typed");
  browser->endEditing();
  EXPECT_EQ(browser->typed(), "half typed");
  EXPECT_TRUE(browser->showsOmnibox());
}

TEST_F(BrowserAddress, PasteAndGo) {
  loaded();
  std::optional<std::string> board;
  // The reply is given within the call, so the result can be checked as soon as pasteAndGo
  // returns, and board is read anew each time.
  browser->readClipboard = [&](std::function<void(std::optional<std::string>)> give) { give(board); };
  struct Case {
    std::optional<std::string> text;
    std::string loads;  // empty: refused
  };
  for (const auto& [text, loads] : std::vector<Case>{{std::nullopt, ""},
                                                     {std::string(" \n "), ""},
                                                     {std::string("\n kite.test/p \n"), "https://kite.test/p"},
                                                     {std::string("find me"), "https://search.test/?q=find+me"}}) {
    board = text;
    log->loads.clear();
    // Two rows are refused in this loop, so each is measured against the count just before it.
    int refusals = browser->refusals();
    browser->pasteAndGo();
    if (loads.empty()) {
      EXPECT_EQ(browser->refusals(), refusals + 1) << text.value_or("(nothing)");
      EXPECT_TRUE(log->loads.empty());
    } else {
      EXPECT_EQ(lastLoad().rfind(loads, 0), 0u) << lastLoad();
    }
  }
}

TEST_F(BrowserAddress, WithNoTabNothingLoadsAndTheFieldCloses) {
  // There is no tab here, so the address cannot load; submitting closes the field all the same.
  browser->editAddress();
  browser->change("kite.test");
  browser->submitTyped();
  EXPECT_TRUE(log->loads.empty());
  EXPECT_FALSE(browser->editing());
}

TEST_F(BrowserAddress, ClearingHistoryIsWrittenAtOnce) {
  // Without this flush the visit might never have reached the file, and finding none in it later
  // would prove nothing.
  history->flush();
  browser->clearHistory();
  EXPECT_EQ(browser->announcement(), std::optional<std::string>("History cleared"));
  // Reads the file through a separate object, so the first history's memory cannot hide a missing
  // write.
  History reread(dir / "history.json", clock);
  reread.load();
  EXPECT_TRUE(reread.suggestions("arb", 3).empty()) << "the cleared history is on disk before any delay";
}

// A page visited on a port: what typing offers, what the field shows and where Return goes.
TEST_F(BrowserAddress, OffersAndCompletionsKeepThePortThePageWasVisitedOn) {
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
    browser->editAddress();
    browser->change(c.typed);
    const Suggestion* first = nullptr;
    for (const auto& offer : browser->offers())
      if (offer.kind == Kind::visited || offer.kind == Kind::known) {
        first = &offer;
        break;
      }
    if (c.firstOffer.empty()) {
      // first is null or of kind known when this holds, so the url in the message is read only for
      // an offer that exists.
      EXPECT_TRUE(!first || first->kind == Kind::known) << first->url;
    } else {
      EXPECT_TRUE(first);
      if (first) EXPECT_EQ(first->url, c.firstOffer);
    }
    EXPECT_EQ(browser->pickedOffer(), c.shown);
    if (!c.loads.empty()) {
      log->loads.clear();
      browser->submitTyped();
      // Compared in full, not just by its beginning, because the port and the query have to
      // survive.
      EXPECT_EQ(lastLoad(), c.loads);
    }
    browser->endEditing();
  }
}
