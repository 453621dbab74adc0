/*
 * Covers what closing and reopening tabs does to the tab order, the selection, the list of closed
 * tabs and the session file. Tests build tabs through the fixture, close them through the browser
 * and read tabList back. An ordinary tab is removed and may leave a ghost, while a pinned one
 * stays in place without its page; reopening turns a ghost back into a tab. Requests to the window
 * and the floating video panel are seen through the fixture's counters. Tests with a table of
 * cases make a new browser per row, so ghosts from one row don't reach the next.
 */
#include "BrowserFixture.h"

using namespace tolva;
using test::BrowserFixture;

using BrowserClosing = BrowserFixture;

TEST_F(BrowserClosing, ClosingPicksTheRightNeighbour) {
  struct Case {
    int active, closed;
    std::string expected;  // the address of the selected tab afterwards
  } cases[] = {
      {1, 1, "https://c.test/"},  // selected middle: the tab to its right
      {3, 3, "https://c.test/"},  // selected last: the tab to its left
      {0, 2, "https://a.test/"},  // unselected: the selection stays
  };
  for (const auto& c : cases) {
    makeBrowser();
    // add opens in the background, so the selection comes from choose alone.
    std::vector<std::shared_ptr<Tab>> t{add("https://a.test/"), add("https://b.test/"), add("https://c.test/"),
                                        add("https://d.test/")};
    choose(t[static_cast<std::size_t>(c.active)]);
    browser->close(*t[static_cast<std::size_t>(c.closed)]);
    EXPECT_EQ(browser->tabList.tabs().size(), 3u);
    // ASSERT rather than EXPECT, because the next line dereferences the selected tab.
    ASSERT_TRUE(browser->current());
    EXPECT_EQ(*browser->current()->address(), c.expected) << c.active << "/" << c.closed;
    EXPECT_EQ(browser->tabList.closedTabs().size(), 1u);
    // The ghost keeps the index the tab had before removal, which reopening later aims for.
    EXPECT_EQ(browser->tabList.closedTabs().back().index, c.closed);
    EXPECT_TRUE(browser->session.remembering);
  }
}

// Runs the last-tab case twice: first on a private tab, then on the blank tab that took its place.
// The window isn't asked to close in either pass, because the closed tab showed a page.
TEST_F(BrowserClosing, ClosingTheOnlyTabShowingAPageLeavesOneBlankTab) {
  browser->newPrivateTab();
  auto* isPrivate = browser->current();
  isPrivate->go("https://secret.test/");
  browser->close(*isPrivate);
  ASSERT_EQ(browser->tabList.tabs().size(), 1u);
  // Borrowed from the list, so it must not be used after the second close below.
  auto* fresh = browser->tabList.tabs()[0].get();
  EXPECT_TRUE(fresh->isBlank());
  EXPECT_FALSE(fresh->isPrivate());
  EXPECT_EQ(browser->current(), fresh);
  EXPECT_TRUE(browser->tabList.closedTabs().empty());  // a private tab leaves no ghost

  fresh->go("https://page.test/");
  browser->close(*fresh);
  // A normal tab does leave a ghost here, so the empty list above came from privacy and not from
  // being the only tab.
  EXPECT_EQ(browser->tabList.closedTabs().size(), 1u);
  EXPECT_TRUE(browser->tabList.tabs()[0]->isBlank());
  EXPECT_EQ(windowCloses, 0);
}

TEST_F(BrowserClosing, ClosingTheOnlyBlankTabAsksTheWindowToClose) {
  auto blank = addBlank();
  browser->close(*blank);
  EXPECT_EQ(windowCloses, 1);
  // The tab stays listed: the browser only asks, and the fixture's closeWindow just counts the
  // request.
  EXPECT_EQ(order(), (std::vector<Tab*>{blank.get()}));
  EXPECT_TRUE(browser->tabList.closedTabs().empty());
}

TEST_F(BrowserClosing, ClosingAPinnedTabOnlyUnloadsIt) {
  auto pinnedA = add("https://a.test/");
  auto pinnedB = add("https://b.test/");
  auto c = add("https://c.test/");
  auto d = add("https://d.test/");
  browser->tabList.pin(*pinnedA);
  browser->tabList.pin(*pinnedB);
  // Last left: d, then c; pinned B was left even later but unpinned tabs come first.
  choose(d);
  // Selection by last use needs distinct times. Counting from the start, d is left at 1, c at 2
  // and pinned B at 3, so closing pinned A goes to c, the latest unpinned one.
  clock.advance(1);
  choose(c);
  clock.advance(1);
  choose(pinnedB);
  clock.advance(1);
  choose(pinnedA);
  // Removes what the set-up may have saved, so the file read below has to come from the close.
  std::filesystem::remove(sessionFile());
  browser->close(*pinnedA);
  EXPECT_EQ(browser->tabList.tabs().size(), 4u);
  EXPECT_TRUE(pinnedA->isAsleep());
  EXPECT_EQ(pinnedA->pin(), std::optional<std::string>("A"));
  // The tab object and its pin survive, but its page is gone.
  EXPECT_EQ(pinnedA->built(), nullptr);
  EXPECT_TRUE(browser->tabList.closedTabs().empty());
  EXPECT_EQ(browser->current(), c.get());
  auto file = writtenSession();  // written at once, not debounced
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)["tabs"][0]["url"], "https://a.test/");
}

TEST_F(BrowserClosing, ClosingAPinnedTabFallsBackToPinnedThenToANewTab) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  browser->tabList.pin(*a);
  browser->tabList.pin(*b);
  c->unload();  // the only unpinned tab is asleep
  choose(a);
  browser->close(*a);
  // c is unpinned but asleep, and closing must not wake it, so the loaded pinned b is taken
  // instead.
  EXPECT_EQ(browser->current(), b.get());

  browser->close(*b);  // now every other tab is asleep
  // a, b and c all remain in the list, so the fourth entry is the new blank tab at the end.
  ASSERT_EQ(browser->tabList.tabs().size(), 4u);
  EXPECT_TRUE(browser->current()->isBlank());
  EXPECT_EQ(browser->tabList.tabs().back().get(), browser->current());
}

// An ordinary tab closed while unselected leaves the selection alone, as the {0, 2} row of the
// first test shows. A pinned one differs: b is on screen, a is closed, and c becomes selected.
TEST_F(BrowserClosing, ClosingAnUnselectedPinnedTabStillMovesTheSelectionOffThePinnedGroup) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  browser->tabList.pin(*a);
  browser->tabList.pin(*b);
  choose(c);
  clock.advance(1);
  choose(b);
  browser->close(*a);
  EXPECT_EQ(browser->current(), c.get());
}

TEST_F(BrowserClosing, ThirteenClosesKeepTheTwelveNewestGhosts) {
  auto keep = add("https://keep.test/");
  choose(keep);
  // The temporary shared_ptr from add lives until the end of the statement, so the reference
  // handed to close stays valid although the list lets go of the tab.
  for (int i = 0; i < 13; ++i) browser->close(*add("https://g" + std::to_string(i) + ".test/"));
  ASSERT_EQ(browser->tabList.closedTabs().size(), 12u);
  // g0 to g12 are thirteen ghosts; the limit of twelve drops g0. The oldest is at the front and
  // the newest at the back, where reopening takes from.
  EXPECT_EQ(browser->tabList.closedTabs().front().url, "https://g1.test/");
  EXPECT_EQ(browser->tabList.closedTabs().back().url, "https://g12.test/");

  browser->reopenClosedTab();
  EXPECT_EQ(*browser->current()->address(), "https://g12.test/");
  EXPECT_EQ(browser->tabList.closedTabs().size(), 11u);
  browser->reopenClosedTab();
  EXPECT_EQ(*browser->current()->address(), "https://g11.test/");
  for (const auto& g : browser->tabList.closedTabs()) EXPECT_NE(g.url, "https://g12.test/");
}

TEST_F(BrowserClosing, AReopenedTabGetsItsBackForwardListBack) {
  auto keep = add("https://keep.test/");
  choose(keep);
  auto walked = add("https://walked.test/two");
  ASSERT_TRUE(walked->built());
  const std::vector<std::uint8_t> history = {1, 2, 3};
  // Gives the page a history that the close can carry over into the ghost.
  walked->built()->restoreInteractionState(history);
  browser->close(*walked);
  // Read after the restore above, so a rise can only come from the reopening.
  const int restores = log->restores;
  browser->reopenClosedTab();
  auto back = browser->current();
  EXPECT_EQ(*back->address(), "https://walked.test/two");
  ASSERT_TRUE(back->built());
  EXPECT_EQ(log->restores, restores + 1) << "the page came back from its history, not a fresh load";
  EXPECT_EQ(back->built()->interactionState(), history);
  EXPECT_FALSE(back->isAsleep());
}

TEST_F(BrowserClosing, BlankAndPrivateTabsLeaveNoGhost) {
  // Keeps a page in the list, so that neither close below runs into the rules for an only tab.
  auto keep = add("https://keep.test/");
  auto blank = addBlank();
  auto isPrivate = addBlank(true);
  isPrivate->go("https://secret.test/");
  browser->close(*blank);
  browser->close(*isPrivate);
  EXPECT_TRUE(browser->tabList.closedTabs().empty());
}

TEST_F(BrowserClosing, ReopenGoesBackToTheOldIndexClamped) {
  struct Case {
    int closedAt, remaining, pinnedAfter, expected;
  } cases[] = {
      {7, 3, 0, 3},  // the list got shorter: the end
      {1, 5, 0, 1},  // the old place
      {0, 5, 2, 2},  // more tabs pinned since: right after the pinned group
  };
  // Eight tabs, one closed, then trimmed to the remaining count. In the first row the old index 7
  // is past the end of 3 tabs and becomes 3; in the last row index 0 would fall among 2 pinned
  // tabs and becomes 2.
  for (const auto& c : cases) {
    makeBrowser();
    std::vector<std::shared_ptr<Tab>> t;
    for (int i = 0; i < 8; ++i) t.push_back(add("https://t" + std::to_string(i) + ".test/"));
    browser->close(*t[static_cast<std::size_t>(c.closedAt)]);
    // A copy, since the closes below add to the list and reopen takes this entry out of it.
    auto ghost = browser->tabList.closedTabs().back();
    EXPECT_EQ(ghost.index, c.closedAt);
    while (static_cast<int>(browser->tabList.tabs().size()) > c.remaining) browser->close(*browser->tabList.tabs().back());
    // Pinning moves the last tab into the pinned group at the front, so the next round finds
    // another unpinned tab at the end.
    for (int i = 0; i < c.pinnedAfter; ++i) browser->tabList.pin(*browser->tabList.tabs()[static_cast<std::size_t>(browser->tabList.tabs().size() - 1)]);
    browser->reopen(ghost);
    EXPECT_EQ(browser->tabList.indexOf(*browser->current()), c.expected) << c.closedAt;
    EXPECT_EQ(*browser->current()->address(), ghost.url);
    EXPECT_FALSE(browser->current()->isPrivate());
    for (const auto& g : browser->tabList.closedTabs()) EXPECT_NE(g.id, ghost.id);
  }
}

TEST_F(BrowserClosing, CloseOtherTabsKeepsPinnedTabsUnloadedAndTheKeptTabSelected) {
  auto p = add("https://p.test/");
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  auto c = add("https://c.test/");
  browser->tabList.pin(*p);
  // The selected tab is one of those about to close, so the selection has to move to b.
  choose(c);
  browser->closeOtherTabs(*b);
  EXPECT_EQ(order(), (std::vector<Tab*>{p.get(), b.get()}));
  EXPECT_TRUE(p->isAsleep());
  EXPECT_EQ(browser->current(), b.get());
  EXPECT_EQ(browser->tabList.closedTabs().size(), 2u);
}

TEST_F(BrowserClosing, ClosingTheFloatingTabReturnsItsVideo) {
  auto a = add("https://a.test/");
  auto b = add("https://b.test/");
  // Set by hand, because the fixture's panel never floats a video by itself.
  browser->floating.set(b->id());
  browser->close(*b);
  EXPECT_EQ(floatStops, 1);
}

TEST_F(BrowserClosing, ATabOutsideTheListIsLeftAlone) {
  auto a = add("https://a.test/");
  // makeTab only creates the tab; without insert it is not in the list.
  auto stray = browser->makeTab(Privacy::normal, Purpose::browsing);
  stray->go("https://stray.test/");
  browser->close(*stray);
  EXPECT_EQ(browser->tabList.tabs().size(), 1u);
  EXPECT_TRUE(browser->tabList.closedTabs().empty());
  // Still loaded, so close gave up before touching the page.
  EXPECT_NE(stray->built(), nullptr);
}
