/*
 * Runs hiding of page elements and link peeks against a browser with fake pages. Picks reach the
 * code through the tab's element picker, as reports from a page would, and the results are read
 * back from the store, the tab's style sheet and the toast. Each test builds its own browser and
 * store, and moves the manual clock forward before it counts saves. The peek tests use the same
 * setup to follow a tab that is outside the tab list until it is promoted or closed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePage.h"
#include "OwnSettings.h"
#include "browser/Browser.h"
#include "browser/Commands.h"
#include "browser/HiddenElements.h"
#include "browser/LinkPeek.h"
#include "core/Session.h"
#include "core/Space.h"
#include "pages/ElementPickerListener.h"
#include "pages/Tab.h"
#include "shield/HiddenElementStore.h"

using namespace tolva;

namespace {

// A browser with fake pages, one tab at `address`, and a store of hidden elements of its own.
struct Site : test::OwnSettings {
  Browser browser{test::fakePages(log), {}, clock};
  int writes = 0;
  // The callback only counts saves, so a test can tell how many were asked for without reading a
  // file.
  HiddenElementStore curtain{dir / "hidden.json", clock, [this](const std::filesystem::path&, auto) { ++writes; }};
  // Built from the browser and the store, so it must stay declared after both; members are
  // destroyed in reverse order.
  HiddenElements hidden{browser, curtain};
  LinkPeek peeks{browser};

  // An empty address leaves the first tab without a page.
  explicit Site(const std::string& address = "https://www.shop.example/a") {
    browser.spacesModel.spacesFolder = dir.path();
    browser.attachPreferences(prefs);
    browser.spaces.begin();
    std::error_code ec;
    // Must come before the restore, or tabs()[0] could be a tab saved by an earlier test. With the
    // error code, a missing file does not throw.
    std::filesystem::remove(*Session::url(Space::defaultID), ec);
    browser.session.restore();
    if (!address.empty()) browser.tabList.tabs()[0]->go(address);
    hidden.watch(*browser.tabList.tabs()[0]);
  }
  Tab& tab() { return *browser.current(); }
  void pick(const std::string& selector, const std::string& label) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(tab().elementPicker());
    tab().elementPicker()->picked(tab(), selector, label, "");
  }
};

}  // namespace

TEST(HiddenElements, SiteKeys) {
  struct Row {
    std::optional<std::string> url;
    std::optional<std::string> key;
  } rows[] = {
      {"https://www.Shop.Example/a?b", "shop.example"}, {"https://shop.example/", "shop.example"},
      {"https://m.shop.example/", "m.shop.example"},    {"http://www.www.example/", "www.example"},
      {"about:blank", std::nullopt},                     {std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(HiddenElements::siteKey(row.url), row.key) << row.url.value_or("(none)");
}

TEST(HiddenElements, PicksAreStoredForTheSiteAndUndoneNewestFirst) {
  Site site;
  site.pick(".banner", "Banner");
  site.pick("#cookie", "Cookies");
  site.pick(".banner", "Again");  // already hidden: nothing changes
  ASSERT_EQ(site.curtain.veils("shop.example").size(), 2u);
  EXPECT_EQ(site.tab().veils, site.curtain.css("shop.example"));
  EXPECT_EQ(site.browser.toast.announced().back(), "Hidden — Ctrl+Z puts it back");

  site.browser.veiling.set(true);
  // One undo more than the two stored picks, to reach the empty case.
  for (int i = 0; i < 3; ++i) site.hidden.undoVeil();
  auto told = site.browser.toast.announced();
  // Keeps told.size() - 2 below from wrapping round.
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told[told.size() - 2], "Cookies is back");
  EXPECT_EQ(told.back(), "Banner is back");  // the third undo found nothing and said nothing
  EXPECT_TRUE(site.curtain.sites().empty());
  EXPECT_EQ(site.tab().veils, "");
  // Two picks and two undos end in a single save once the clock moves.
  site.clock.advance(1);
  EXPECT_EQ(site.writes, 1);
}

TEST(HiddenElements, RestoreAllWritesEvenWithNothingHiddenAndClosesTheReview) {
  Site site;
  site.browser.panels.reviewing.set(true);
  site.hidden.unveilAll();
  EXPECT_FALSE(site.browser.panels.reviewing());
  EXPECT_EQ(site.browser.toast.announced().back(), "Everything is back");
  site.clock.advance(1);
  EXPECT_EQ(site.writes, 1);
}

TEST(HiddenElements, HideModeNeedsAPageAndClosesTheReview) {
  Site blank("");
  Commands::run(blank.browser, Command::toggleVeil, 0);
  EXPECT_FALSE(blank.browser.veiling());

  Site site;
  site.browser.panels.reviewing.set(true);
  Commands::run(site.browser, Command::toggleVeil, 0);
  EXPECT_TRUE(site.browser.veiling());
  EXPECT_FALSE(site.browser.panels.reviewing());
  // The picker saying it stopped ends the mode.
  site.tab().elementPicker()->pickEnded(site.tab());
  EXPECT_FALSE(site.browser.veiling());
  site.tab().elementPicker()->pickFailed(site.tab(), "no element");
  EXPECT_EQ(site.browser.toast.announced().back(), "Couldn't hide that — no element");
}

TEST(HiddenElements, ANavigationTakesTheNewSitesSheet) {
  Site site;
  site.pick(".ad", "Ad");
  // The tab itself has not navigated, so the address passed in decides which sheet it gets.
  site.hidden.takeSiteSheet(site.tab(), "https://other.example/");
  EXPECT_EQ(site.tab().veils, "");
  site.hidden.takeSiteSheet(site.tab(), "https://www.shop.example/b");
  EXPECT_EQ(site.tab().veils, ".ad { display: none !important; }");
}

TEST(LinkPeek, OpensOnlyWebPagesAndPromotesAfterTheCurrentTab) {
  Site site;
  // With a second tab at the end, index 1 after promotion means "after the current tab" and not
  // merely "last".
  site.browser.openTab("https://b.example/", Focus::background, Placement::atEnd, nullptr);
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", ""}) {
    EXPECT_FALSE(LinkPeek::open(site.browser, refused, &site.tab())) << refused;
    EXPECT_FALSE(site.browser.peekTab());
  }
  ASSERT_TRUE(LinkPeek::open(site.browser, "https://peek.example/", &site.tab()));
  auto peeked = site.browser.peekTab();
  ASSERT_TRUE(peeked);
  // A peeked tab is not in the list, yet the browser still finds it by its page.
  EXPECT_EQ(site.browser.tabList.indexOf(*peeked), -1);
  EXPECT_EQ(site.browser.tabOf(peeked->page()), peeked.get());

  LinkPeek::promote(site.browser);
  EXPECT_FALSE(site.browser.peekTab());
  EXPECT_EQ(site.browser.tabList.indexOf(*peeked), 1);
  EXPECT_EQ(site.browser.current(), peeked.get());

  ASSERT_TRUE(LinkPeek::open(site.browser, "https://again.example/", site.browser.current()));
  // Counted after the peek is opened, so the difference comes from closing it.
  int destroyed = site.log->destroyed;
  Commands::run(site.browser, Command::closePeekOrTab, 0);
  EXPECT_FALSE(site.browser.peekTab());
  EXPECT_EQ(site.browser.tabList.tabs().size(), 3u);  // the peek went, not a tab
  EXPECT_EQ(site.log->destroyed, destroyed + 1);
}

TEST(LinkPeek, APrivateTabPeeksPrivately) {
  Site site;
  site.browser.newPrivateTab();
  site.browser.current()->go("https://private.example/");
  ASSERT_TRUE(LinkPeek::open(site.browser, "https://peek.example/", site.browser.current()));
  EXPECT_TRUE(site.browser.peekTab()->isPrivate());
}
