/*
 * Checks the operations on a window's tab list: opening, selecting, moving, pinning and replacing
 * tabs, along with the toast and the typed address. The three suite names are aliases of one
 * fixture, so they differ in test names but not in setup. A typical test adds tabs, picks the
 * current one with choose, calls one operation, and then compares order() and current().
 * Table-driven tests call makeBrowser for each case so that no tabs carry over. Tests that replace
 * a service set it before makeBrowser, so that the new browser is built with it.
 */
#include "BrowserFixture.h"

#include "pages/LinkStatus.h"
#include "pages/NewTabPage.h"

using namespace tolva;
using test::BrowserFixture;

using BrowserOpening = BrowserFixture;
using BrowserSelecting = BrowserFixture;
using BrowserOrdering = BrowserFixture;

namespace {

// An extension's new-tab page the person already allowed.
struct AllowedExtensionNewTab : NewTabPage {
  // Having an address here makes newTab open that page instead of reusing or making a blank tab.
  std::optional<std::string> url() const override { return "chrome-extension://abcd/newtab.html"; }
  void ask(Tab&) override {}
} allowedExtensionNewTab;

// An extension's new-tab page not yet asked about: records the blank tabs it is asked about.
struct UnansweredExtensionNewTab : NewTabPage {
  // No address sends newTab down the blank tab path, where ask is then called with that tab.
  std::optional<std::string> url() const override { return std::nullopt; }
  void ask(Tab& blank) override { asked.push_back(&blank); }
  // Pointers are kept for comparison and not owned. Repeats are kept too, so a second question
  // about the same tab shows up as a second entry.
  std::vector<Tab*> asked;
};

}  // namespace

TEST_F(BrowserOpening, NewTabReusesTheLastBlankTab) {
  auto a = add("https://a.test/");
  auto blank = addBlank();
  choose(a);
  // Read after choose and just before newTab, so the later comparison counts the one focus request
  // that newTab makes.
  int focus = browser->address.focusRequest();
  browser->address.typed.set("half typed");
  browser->newTab();
  EXPECT_EQ(order(), (std::vector<Tab*>{a.get(), blank.get()}));
  EXPECT_EQ(browser->current(), blank.get());
  EXPECT_EQ(browser->address.typed(), "");
  EXPECT_EQ(browser->address.focusRequest(), focus + 1);
  EXPECT_TRUE(browser->session.remembering);
}

// A blank tab is reused wherever it stands, but it is moved first: a, blank, c becomes a, c,
// blank, with no fourth tab.
TEST_F(BrowserOpening, NewTabMovesAMiddleBlankTabToTheEnd) {
  auto a = add("https://a.test/");
  auto blank = addBlank();
  auto c = add("https://c.test/");
  choose(a);
  browser->newTab();
  EXPECT_EQ(order(), (std::vector<Tab*>{a.get(), c.get(), blank.get()}));
  EXPECT_EQ(browser->current(), blank.get());
}

// From an ordinary tab, a private blank does not count as reusable, since the person would get a
// private tab without asking for one. The list therefore grows from two tabs to three.
TEST_F(BrowserOpening, NewTabSkipsPrivateBlanksAndMakesOneAtTheEnd) {
  auto a = add("https://a.test/");
  addBlank(/*shy=*/true);
  choose(a);
  browser->newTab();
  ASSERT_EQ(browser->tabList.tabs().size(), 3u);
  auto* made = browser->tabList.tabs().back().get();
  EXPECT_EQ(browser->current(), made);
  EXPECT_TRUE(made->isBlank());
  EXPECT_FALSE(made->isPrivate());
}

TEST_F(BrowserOpening, NewTabFromAPrivateTabReusesItWithoutASecondToast) {
  add("https://a.test/");
  int toasts = 0;
  // The signal also fires when the text is cleared. has_value adds 1 for an announcement and 0 for
  // a clearing, so the sum counts announcements alone.
  browser->toast.text.changed.connect([&](const auto& text) { toasts += text.has_value(); });
  browser->newPrivateTab();
  auto* isPrivate = browser->current();
  ASSERT_TRUE(isPrivate && isPrivate->isPrivate());
  EXPECT_EQ(browser->toast.text(), std::optional<std::string>("A tab that keeps nothing"));
  // With a private blank tab current, newTab stays on it instead of making an ordinary one, and
  // newPrivateTab finds it again. Neither call adds a tab or announces anything.
  browser->newTab();
  browser->newPrivateTab();
  EXPECT_EQ(browser->current(), isPrivate);
  EXPECT_EQ(browser->tabList.tabs().size(), 2u);
  EXPECT_EQ(toasts, 1);
}

TEST_F(BrowserOpening, AllowedExtensionPageOpensAfterTheCurrentTabEvenWithABlankTab) {
  services.newTabPage = &allowedExtensionNewTab;
  makeBrowser();
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto blank = addBlank();
  choose(a);
  // The page goes in at index 1, right after a, which shifts b to 2 and the blank tab to 3. The
  // blank tab is neither filled nor moved to the end.
  browser->newTab();
  ASSERT_EQ(browser->tabList.tabs().size(), 4u);
  EXPECT_EQ(browser->tabList.tabs()[1]->address(), std::optional<std::string>("chrome-extension://abcd/newtab.html"));
  EXPECT_EQ(browser->current(), browser->tabList.tabs()[1].get());
  EXPECT_EQ(browser->tabList.tabs()[3], blank);
}

TEST_F(BrowserOpening, NewTabAsksAboutTheBlankTabItMakesOrBringsForward) {
  UnansweredExtensionNewTab page;
  services.newTabPage = &page;
  makeBrowser();
  auto a = add("https://a.test/");
  choose(a);
  browser->newTab();
  ASSERT_EQ(browser->tabList.tabs().size(), 2u);
  Tab* made = browser->tabList.tabs()[1].get();
  EXPECT_EQ(page.asked, std::vector<Tab*>{made});
  // The same blank tab brought forward again is asked about again (the page asks only while unanswered).
  choose(a);
  browser->newTab();
  EXPECT_EQ(browser->tabList.tabs().size(), 2u);
  EXPECT_EQ(page.asked, (std::vector<Tab*>{made, made}));
}

TEST_F(BrowserOpening, InsertionIndexStaysOutOfThePinnedGroup) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  add("https://d.test/");
  // Pinning in this order leaves a, b, c as the pinned group at 0 to 2 and d at 3.
  for (auto& t : {a, b, c}) browser->tabList.pin(*t);
  EXPECT_EQ(browser->tabList.insertionIndex(), 4);  // nothing active: the end
  choose(a);
  // The place after a would be 1, inside the pinned group, so it is raised to 3, the first place
  // behind the group.
  EXPECT_EQ(browser->tabList.insertionIndex(), 3);
}

// Each background open goes directly behind the current tab, which stays the same. The second open
// therefore lands at 1 and pushes the first to 2. Both load without being selected.
TEST_F(BrowserOpening, TwoBackgroundOpensStandInReverseAfterTheCurrentTab) {
  auto current = add("https://c.test/");
  auto last = add("https://z.test/");
  choose(current);
  auto a = browser->openTab("https://a.test/", Focus::background, Placement::afterCurrent, nullptr);
  auto b = browser->openTab("https://b.test/", Focus::background, Placement::afterCurrent, nullptr);
  EXPECT_EQ(order(), (std::vector<Tab*>{current.get(), b.get(), a.get(), last.get()}));
  EXPECT_EQ(browser->current(), current.get());
  EXPECT_EQ(log->loads.back(), "https://b.test/");
}

TEST_F(BrowserOpening, AdoptClampsTheIndex) {
  auto a = add("https://a.test/");
  auto early = browser->makeTab(Privacy::normal, Purpose::browsing);
  auto late = browser->makeTab(Privacy::normal, Purpose::browsing);
  // An index below zero becomes the front and one past the end becomes the end, so callers may
  // pass a stale or oversized position.
  browser->adopt(early, -1);
  browser->adopt(late, 99);
  EXPECT_EQ(order(), (std::vector<Tab*>{early.get(), a.get(), late.get()}));

  // With a pinned group, an unpinned tab lands after it and a pinned one inside it.
  browser->tabList.pin(*a);
  auto plain = browser->makeTab(Privacy::normal, Purpose::browsing);
  // The list is a, early, late with a pinned. Index 0 lies inside the group, so the tab is moved
  // up to 1.
  browser->adopt(plain, 0);
  EXPECT_EQ(browser->tabList.tabs()[1], plain);
  auto pinnedTab = browser->makeTab(Privacy::normal, Purpose::browsing);
  // The pin is set before adopt because adopt uses it to choose the side of the boundary. Index 99
  // comes down to 1, the end of the pinned group, and plain moves on to 2.
  pinnedTab->pin.set("Q");
  browser->adopt(pinnedTab, 99);
  EXPECT_EQ(browser->tabList.tabs()[1], pinnedTab);
  EXPECT_EQ(browser->tabList.pinned(), 2);
}

TEST_F(BrowserOpening, ExternalLinkFillsAnUntouchedBlankTabOnly) {
  auto blank = addBlank();
  browser->openExternal("https://one.test/");
  EXPECT_EQ(browser->tabList.tabs().size(), 1u);
  EXPECT_EQ(blank->address(), std::optional<std::string>("https://one.test/"));

  auto other = addBlank();
  choose(other);
  // Typed text marks the blank tab as in use. The link then gets a tab of its own, the field is
  // cleared, and the blank tab stays blank.
  browser->address.typed.set("something");
  browser->openExternal("https://two.test/");
  ASSERT_EQ(browser->tabList.tabs().size(), 3u);
  EXPECT_EQ(browser->current()->address(), std::optional<std::string>("https://two.test/"));
  EXPECT_EQ(browser->address.typed(), "");
  EXPECT_TRUE(other->isBlank());
}

TEST_F(BrowserOpening, DropsOpenOnlyWhatCouldHaveBeenTyped) {
  using K = Browser::Dropped::Kind;
  struct Case {
    std::vector<Browser::Dropped> items;
    bool taken;
    std::vector<std::string> opened;
  } cases[] = {
      {{{K::url, "https://a.test/x"}}, true, {"https://a.test/x"}},
      {{{K::url, "javascript:alert(1)"}}, true, {}},
      {{{K::url, "JavaScript:alert(1)"}}, true, {}},
      {{{K::url, "ftp://files.test/"}}, true, {}},
      {{{K::url, "file:///tmp/page.html"}}, true, {"file:///tmp/page.html"}},
      {{{K::text, "two words"}}, true, {}},
      {{{K::text, "example.test"}}, true, {"https://example.test"}},
      {{{K::other, "x"}}, false, {}},
      {{}, false, {}},
  };
  for (const auto& c : cases) {
    makeBrowser();
    auto base = add("https://base.test/");
    choose(base);
    EXPECT_EQ(browser->openDropped(c.items), c.taken);
    std::vector<std::string> opened;
    // Every tab except the starting one counts as opened, in list order.
    for (const auto& t : browser->tabList.tabs())
      if (t != base) opened.push_back(t->address().value_or(""));
    // The message is built for each case, so the empty drop needs this check before items[0] is
    // read.
    EXPECT_EQ(opened, c.opened) << (c.items.empty() ? "" : c.items[0].value);
  }
}

TEST_F(BrowserOpening, ThreeDroppedLinksStandInARowAndTheLastIsSelected) {
  using K = Browser::Dropped::Kind;
  auto base = add("https://base.test/");
  auto tail = add("https://tail.test/");
  choose(base);
  // Dropped links keep their order behind the current tab, unlike repeated background opens, which
  // come out reversed.
  browser->openDropped({{K::url, "https://1.test/"}, {K::url, "https://2.test/"}, {K::url, "https://3.test/"}});
  std::vector<std::string> urls;
  for (const auto& t : browser->tabList.tabs()) urls.push_back(*t->address());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://base.test/", "https://1.test/", "https://2.test/",
                                            "https://3.test/", "https://tail.test/"}));
  EXPECT_EQ(*browser->current()->address(), "https://3.test/");
}

TEST_F(BrowserOpening, DuplicatingAPrivateTabSharesItsStore) {
  browser->newPrivateTab();
  auto* isPrivate = browser->current();
  isPrivate->go("https://signed-in.test/");
  browser->duplicateTab();
  auto* copy = browser->current();
  ASSERT_NE(copy, isPrivate);
  EXPECT_TRUE(copy->isPrivate());
  // The store pointers are compared, so the copy must use the very same store. An equal but
  // separate one would not carry over what the first tab has stored.
  EXPECT_EQ(copy->configuration()->store, isPrivate->configuration()->store);
  EXPECT_EQ(copy->address(), isPrivate->address());

  auto plain = add("https://plain.test/");
  choose(plain);
  browser->duplicateTab();
  EXPECT_FALSE(browser->current()->isPrivate());
  EXPECT_NE(browser->current(), plain.get());
}

// A blank tab has no address to copy, so the call must leave the list as it is.
TEST_F(BrowserOpening, DuplicatingABlankTabDoesNothing) {
  auto blank = addBlank();
  browser->duplicateTab();
  EXPECT_EQ(browser->tabList.tabs().size(), 1u);
}

// A bench tab is added behind all others and never takes the selection, so opening one does not
// disturb the person's current page.
TEST_F(BrowserOpening, BenchTabsGoAtTheEndUnselected) {
  auto a = add("https://a.test/");
  choose(a);
  auto bench = browser->openBenchTab("https://bench.test/");
  EXPECT_TRUE(bench->bench());
  EXPECT_EQ(browser->tabList.tabs().back(), bench);
  EXPECT_EQ(browser->current(), a.get());
}

TEST_F(BrowserOpening, AReplacedPinnedTabStartsCleanAtItsPlace) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  browser->tabList.pin(*a);
  browser->tabList.pin(*b);
  b->name.set("Mail");
  choose(b);
  auto replacement = browser->makeTab(Privacy::normal, Purpose::browsing);
  // The replacement takes index 1 but not b's pin or name. The pinned group shrinks to a alone, so
  // index 1 is now the first unpinned place and the boundary still holds. The selection follows
  // because b was current.
  browser->replaceTab(*b, replacement);
  EXPECT_EQ(order(), (std::vector<Tab*>{a.get(), replacement.get(), c.get()}));
  EXPECT_EQ(replacement->pin(), std::nullopt);
  EXPECT_EQ(replacement->name(), std::nullopt);
  EXPECT_EQ(browser->tabList.pinned(), 1);
  EXPECT_EQ(browser->current(), replacement.get());
  // A background tab's replacement leaves the selection alone.
  auto again = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->replaceTab(*c, again);
  EXPECT_EQ(order(), (std::vector<Tab*>{a.get(), replacement.get(), again.get()}));
  EXPECT_EQ(browser->current(), replacement.get());
}

TEST_F(BrowserSelecting, DigitShortcutsSelectByIndex) {
  struct Case {
    // An index outside the list is ignored, not clamped: with three tabs, 4, 7 and -1 leave the
    // tab at 1 selected.
    int index;
    int expected;  // -1: selection unchanged
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, -1}, {7, -1}, {-1, -1}};
  for (const auto& c : cases) {
    makeBrowser();
    std::vector<std::shared_ptr<Tab>> tabs{add("https://a.test/"), add("https://b.test/"), add("https://c.test/")};
    choose(tabs[1]);
    browser->tabList.selectTab(c.index);
    EXPECT_EQ(browser->current(), tabs[c.expected < 0 ? 1 : c.expected].get()) << c.index;
  }
  // The last-tab shortcut passes count − 1.
  browser->tabList.selectTab(static_cast<int>(browser->tabList.tabs().size()) - 1);
  EXPECT_EQ(browser->current(), browser->tabList.tabs().back().get());
}

TEST_F(BrowserSelecting, CyclingWrapsAcrossBothEnds) {
  // The step is added to the position and wraps on the count of three: 0 with -1 gives 2, and 2
  // with 1 gives 0.
  struct Case {
    int from, step, to;
  } cases[] = {{0, -1, 2}, {2, 1, 0}, {0, 1, 1}, {1, -1, 0}};
  for (const auto& c : cases) {
    makeBrowser();
    std::vector<std::shared_ptr<Tab>> tabs{add("https://a.test/"), add("https://b.test/"), add("https://c.test/")};
    browser->tabList.pin(*tabs[0]);  // the cycle runs over pinned tabs too
    choose(tabs[c.from]);
    browser->tabList.cycleTabs(c.step);
    EXPECT_EQ(browser->current(), tabs[c.to].get()) << c.from << " " << c.step;
  }
  makeBrowser();
  auto only = add("https://only.test/");
  choose(only);
  // With a single tab, both directions come back to the same one.
  browser->tabList.cycleTabs(1);
  browser->tabList.cycleTabs(-1);
  EXPECT_EQ(browser->current(), only.get());
}

TEST_F(BrowserSelecting, SelectingStampsBothTabsAndWakesASleepingOne) {
  auto a = add("https://a.test/");
  // Setting the address with preset and then adopting gives a tab that is listed but has no page
  // yet, which is what selecting it has to change.
  auto b = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->watch(*b);
  b->preset("https://b.test/", "B", std::nullopt);
  browser->adopt(b, 1);
  choose(a);
  // Moves the clock on so that a stamp left over from choose cannot pass for the new one.
  clock.advance(5);
  int built = log->built;
  browser->tabList.select(*b);
  EXPECT_DOUBLE_EQ(a->touched, clock.wallNow());
  EXPECT_GE(b->touched, a->touched);
  EXPECT_FALSE(b->isAsleep());
  // Exactly one page is built, the one for b. The tab being left keeps its own.
  EXPECT_EQ(log->built, built + 1);
  EXPECT_EQ(log->loads.back(), "https://b.test/");
}

// A link hovered in the tab being left is not the shown tab's: its bubble goes at once.
TEST_F(BrowserSelecting, SwitchingTabsHidesTheHoveredLinksBubble) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  choose(a);
  browser->linkStatus().show(std::string("https://a.test/next"));
  ASSERT_TRUE(browser->linkStatus().destination().has_value());
  browser->tabList.select(*b);
  EXPECT_FALSE(browser->linkStatus().destination().has_value());
}

// Selecting the current tab again closes the rename and the summoned address field but keeps the
// typed text. It is no real switch, so it neither schedules a save nor renews the stamp.
TEST_F(BrowserSelecting, SelectingTheSelectedTabOnlyEndsEdits) {
  auto a = add("https://a.test/");
  choose(a);
  clock.advance(1.3);  // let the opening's save run
  double touched = a->touched;
  browser->tabList.renameTab(*a);
  browser->address.summoning.set(true);
  browser->address.typed.set("kept");
  // Without this step, a renewed stamp would equal the old one and go unnoticed.
  clock.advance(3);
  browser->tabList.select(*a);
  EXPECT_FALSE(browser->tabList.editingTab());
  EXPECT_FALSE(browser->address.summoning());
  EXPECT_EQ(browser->address.typed(), "kept");
  EXPECT_FALSE(browser->session.remembering);
  EXPECT_DOUBLE_EQ(a->touched, touched);
}

TEST_F(BrowserSelecting, SelectingAnotherTabClosesThePeek) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  choose(a);
  auto peek = browser->makeTab(Privacy::normal, Purpose::browsing);
  peek->go("https://peek.test/");
  browser->peekTab.set(peek);
  browser->tabList.select(*a);
  EXPECT_EQ(browser->peekTab(), peek);  // the selected tab again: the peek stays
  browser->tabList.select(*b);
  EXPECT_EQ(browser->peekTab(), nullptr);
  // The test still holds the peek tab, so the null shows that its page was let go, not that the
  // tab was destroyed.
  EXPECT_EQ(peek->built(), nullptr);
}

TEST_F(BrowserSelecting, SelectingTheFloatingTabReturnsTheVideoFirst) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  choose(a);
  // The floating tab is known by its id. Selecting that tab must stop the floating exactly once,
  // which the fixture counts.
  browser->floating.set(b->id());
  browser->tabList.select(*b);
  EXPECT_EQ(floatStops, 1);
}

TEST_F(BrowserOrdering, MovesNeverCrossThePinnedBoundary) {
  // Tabs 0 and 1 are pinned. The target is the final index, so 2 to 4 gives 0, 1, 3, 4, 2. A move
  // across the boundary or to an index outside 0 to 4 is dropped as a whole and not shortened to
  // the nearest allowed place.
  struct Case {
    int from, to;
    std::vector<int> expected;  // original positions in their new order
  } cases[] = {
      {2, 0, {0, 1, 2, 3, 4}},  // unpinned into the pinned group
      {0, 2, {0, 1, 2, 3, 4}},  // pinned into the unpinned group
      {1, 0, {1, 0, 2, 3, 4}},  // inside the pinned group
      {2, 4, {0, 1, 3, 4, 2}},
      {4, 2, {0, 1, 4, 2, 3}},
      {3, 3, {0, 1, 2, 3, 4}},
      {3, 5, {0, 1, 2, 3, 4}},
      {3, -1, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    makeBrowser();
    std::vector<std::shared_ptr<Tab>> tabs;
    for (int i = 0; i < 5; ++i) tabs.push_back(add("https://t" + std::to_string(i) + ".test/"));
    browser->tabList.pin(*tabs[0]);
    browser->tabList.pin(*tabs[1]);
    browser->tabList.move(*tabs[static_cast<std::size_t>(c.from)], c.to);
    std::vector<Tab*> want;
    for (int i : c.expected) want.push_back(tabs[static_cast<std::size_t>(i)].get());
    EXPECT_EQ(order(), want) << c.from << "→" << c.to;
  }
}

TEST_F(BrowserOrdering, MovingOneToThreeOfFive) {
  std::vector<std::shared_ptr<Tab>> t;
  for (int i = 0; i < 5; ++i) t.push_back(add("https://t" + std::to_string(i) + ".test/"));
  // The target counts after the tab has been taken out: 0, 2, 3, 4 remain, and inserting at 3
  // gives 0, 2, 3, 1, 4.
  browser->tabList.move(*t[1], 3);
  EXPECT_EQ(order(), (std::vector<Tab*>{t[0].get(), t[2].get(), t[3].get(), t[1].get(), t[4].get()}));
  EXPECT_TRUE(browser->session.remembering);
}

TEST_F(BrowserOrdering, PinLabelsComeFromTheHost) {
  struct Case {
    std::optional<std::string> address;
    std::string label;
  } cases[] = {
      {"https://www.kite.test/", "K"},
      {"https://kite.test/a", "K"},
      {"https://www.www.zeta.test/", "Z"},
      {"http://127.0.0.1:8080/", "1"},
      {"about:blank", "\u2022"},
      {std::nullopt, "\u2022"},
  };
  for (const auto& c : cases) {
    makeBrowser();
    auto first = add("https://first.test/");
    auto tab = c.address ? add(*c.address) : addBlank();
    // Pinning another tab first lets the last check show that a newly pinned tab joins behind the
    // existing group.
    browser->tabList.pin(*first);
    browser->tabList.pin(*tab);
    EXPECT_EQ(tab->pin(), std::optional<std::string>(c.label)) << c.address.value_or("blank");
    EXPECT_EQ(browser->tabList.tabs()[1], tab);
  }
}

TEST_F(BrowserOrdering, PinningMovesToTheEndOfTheGroupAndWritesAtOnce) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  choose(a);
  browser->tabList.pin(*c);
  EXPECT_EQ(order(), (std::vector<Tab*>{c.get(), a.get(), b.get()}));
  // The clock has not moved since the pin, so this file comes from an immediate write and not from
  // the delayed save.
  auto file = writtenSession();
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["tabs"][0]["pin"], "C");
  // Pinning again changes nothing but still writes.
  std::filesystem::remove(sessionFile());
  browser->tabList.pin(*c);
  EXPECT_TRUE(writtenSession());
  EXPECT_EQ(c->pin(), std::optional<std::string>("C"));
}

TEST_F(BrowserOrdering, UnpinningTheFirstOfThreeLandsRightAfterTheGroup) {
  std::vector<std::shared_ptr<Tab>> t;
  for (int i = 0; i < 4; ++i) t.push_back(add("https://t" + std::to_string(i) + ".test/"));
  for (int i = 0; i < 3; ++i) browser->tabList.pin(*t[static_cast<std::size_t>(i)]);
  // Opening the pin editor first lets the test see that unpin closes it.
  browser->tabList.editPin(*t[0]);
  browser->tabList.unpin(*t[0]);
  // The group shrinks to t1 and t2, so the first place after it is 2. The tab lands there, ahead
  // of t3, and does not return to its old index.
  EXPECT_EQ(order(), (std::vector<Tab*>{t[1].get(), t[2].get(), t[0].get(), t[3].get()}));
  EXPECT_FALSE(t[0]->pin());
  EXPECT_FALSE(browser->tabList.editingPin());
  EXPECT_EQ(browser->tabList.pinned(), 2);
}

TEST_F(BrowserFixture, ToastStaysItsFullTimeAfterTheNewestAnnouncement) {
  browser->toast.announce("first");
  clock.advance(1.0);
  browser->toast.announce("second");
  EXPECT_EQ(browser->toast.text(), std::optional<std::string>("second"));
  clock.advance(1.0);  // the first one's clearing would have fired here
  EXPECT_EQ(browser->toast.text(), std::optional<std::string>("second"));
  // This is 1.69 s after "second" and the next step makes it 1.71, so a toast lasts about 1.7 s.
  clock.advance(0.69);
  EXPECT_TRUE(browser->toast.text());
  clock.advance(0.02);
  EXPECT_FALSE(browser->toast.text());

  browser->toast.announce("same");
  clock.advance(1.5);
  // Repeating the same text must restart the time as well. At the next check 3 s have passed since
  // the first call but 1.5 since the second, so the toast still stands, and at 1.8 it is gone.
  browser->toast.announce("same");
  clock.advance(1.5);
  EXPECT_EQ(browser->toast.text(), std::optional<std::string>("same"));
  clock.advance(0.3);
  EXPECT_FALSE(browser->toast.text());
}

TEST_F(BrowserFixture, TypingClearsTheRefusalHintAndAsksForOffers) {
  browser->address.refusalHint.set("no");
  int before = offersUpdated;
  // One change of the typed text has two effects: the old refusal hint goes away, and offers are
  // asked for once.
  browser->address.typed.set("k");
  EXPECT_FALSE(browser->address.refusalHint());
  EXPECT_EQ(offersUpdated, before + 1);
}
