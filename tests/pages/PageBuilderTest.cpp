/*
 * Runs real web pages from a local test server inside tabs and checks what reaches the tab, the
 * session and the sleeping logic. PageBuilder's maker gives the Browser its pages, each page
 * reports its state to its tab, and the host answers what a page asks of the program. Loads,
 * snapshots and script answers arrive through the main loop, so the tests start an action and then
 * run the loop until its effect shows. Preferences are shared by the whole process, while server,
 * window and browser are new for each test.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "BrowserPageHost.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "browser/Browser.h"
#include "browser/TabSleep.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "pages/PageBuilder.h"
#include "pages/PageCalls.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

using namespace tolva;
using namespace tolva::test;

namespace {

// A browser whose tabs build real pages; the shown tab's page sits in a window.
class PageBuilderTest : public ::testing::Test {
 protected:
  // The browser takes its page maker from builder, and the host learns of the browser afterwards,
  // before any tab exists that could call on it.
  void SetUp() override {
    server.page("/one", "<title>One</title><p>first</p>");
    server.page("/two", "<title>Two</title><p>second</p>");
    server.page("/three", "<title>Three</title><p>third</p>");
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_present(window);
    browser = std::make_unique<Browser>(builder.maker());
    host.browser = browser.get();
  }
  // The page's widget leaves the window before the browser drops its tabs, so the window holds no
  // child of a page that is being taken down.
  void TearDown() override {
    gtk_window_set_child(window, nullptr);
    browser.reset();
    gtk_window_destroy(window);
  }
  // A tab without a page view leaves the window as it was. Otherwise the new page replaces the
  // window's earlier child, so one page at a time is in the window.
  void show(Tab& tab) {
    if (auto* page = PageBuilder::view(tab)) gtk_window_set_child(window, page->gtkWidget());
  }
  // Adds the tab to the list by hand and leaves activeID alone. A test that needs this tab to
  // count as the one on screen sets activeID itself. The browser watches the tab before go, so it
  // is already observing when the first load starts.
  std::shared_ptr<Tab> openTab(const std::string& url) {
    auto tab = browser->makeTab(Privacy::normal, Purpose::browsing);
    browser->watch(*tab);
    auto list = browser->tabList.tabs();
    list.push_back(tab);
    browser->tabList.tabs.set(list);
    tab->go(url);
    show(*tab);
    return tab;
  }
  // Both conditions are needed: the title can arrive while the page is still loading, and an idle
  // tab may still show the page before.
  static bool settled(Tab& tab, const std::string& title) {
    return TestLoop::runUntil([&] { return tab.title() == title && !tab.loading(); });
  }

  TestServer server;
  GtkWindow* window = nullptr;
  BrowserPageHost host;
  // Takes host and host.delegate in its initializer, so it must be declared after host. The
  // browser follows because members are destroyed in reverse order.
  PageBuilder builder{host, host.delegate, Preferences::shared()};
  std::unique_ptr<Browser> browser;
};

}  // namespace

TEST_F(PageBuilderTest, PageStateReachesTheTab) {
  auto tab = openTab(server.url("/one"));
  ASSERT_TRUE(settled(*tab, "One"));
  EXPECT_EQ(tab->address(), server.url("/one"));
  EXPECT_DOUBLE_EQ(tab->progress(), 1.0);
  EXPECT_FALSE(tab->canGoBack());
  tab->go(server.url("/two"));
  ASSERT_TRUE(settled(*tab, "Two"));
  // settled says nothing about history, so the back state gets its own wait before goBack relies
  // on it.
  ASSERT_TRUE(TestLoop::runUntil([&] { return tab->canGoBack(); }));
  tab->built()->goBack();
  ASSERT_TRUE(settled(*tab, "One"));
  EXPECT_TRUE(tab->canGoForward());
  EXPECT_EQ(tab->address(), server.url("/one"));
}

TEST_F(PageBuilderTest, StartupRestoresTheSessionBuildingOnlyTheActivePage) {
  Session::Shape shape;
  // The third value of an entry is the pin, which the last check reads back as "T". The active
  // index counts from zero, so 1 means "/two".
  shape.tabs = {{server.url("/one"), "One", std::nullopt, std::nullopt},
                {server.url("/two"), "Two", std::string("T"), std::string("Mine")},
                {server.url("/three"), "Three", std::nullopt, std::nullopt}};
  shape.active = 1;
  auto file = Session::url(Space::defaultID);
  ASSERT_TRUE(file);
  // Written to the default space's file before restore is called, since that is where the session
  // is looked for.
  Session::write(shape, *file);

  browser->session.restore();
  const auto& tabs = browser->tabList.tabs();
  ASSERT_EQ(tabs.size(), 3u);
  Tab* active = browser->current();
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->address(), server.url("/two"));
  for (const auto& tab : tabs) {
    if (tab.get() == active) continue;
    EXPECT_EQ(tab->built(), nullptr) << *tab->address();
    EXPECT_TRUE(tab->isAsleep());
    EXPECT_FALSE(tab->title().empty());  // restored titles show before any load
  }
  // restore has already built the active page; show merely puts its widget in the window.
  ASSERT_NE(active->built(), nullptr);
  show(*active);
  ASSERT_TRUE(settled(*active, "Two"));
  // No request at all proves that the sleeping tabs took their titles and addresses from the
  // session and not from a load.
  EXPECT_EQ(server.hits("/one"), 0);
  EXPECT_EQ(server.hits("/three"), 0);
  EXPECT_EQ(active->pin(), std::optional<std::string>("T"));
}

TEST_F(PageBuilderTest, SleepWithSnapshotThenWakeKeepsBackHistory) {
  auto sleeper = openTab(server.url("/one"));
  ASSERT_TRUE(settled(*sleeper, "One"));
  sleeper->go(server.url("/two"));
  ASSERT_TRUE(settled(*sleeper, "Two"));
  ASSERT_TRUE(TestLoop::runUntil([&] { return sleeper->canGoBack(); }));

  auto other = openTab(server.url("/three"));
  // Opening the other tab took the sleeper out of the window, but what counts as on screen is
  // activeID, so it has to be moved as well.
  browser->tabList.activeID.set(other->id());
  TabSleep sleep(*browser, Clock::main());
  EXPECT_EQ(sleep.blocker(*other), std::optional<std::string>("on screen"));

  // Stays empty until sleep calls back, which tells an unfinished sleep from one that ended with
  // some other text.
  std::optional<std::string> outcome;
  sleep.sleep(*sleeper, [&](const std::string& text) { outcome = text; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, "asleep");
  EXPECT_EQ(sleeper->built(), nullptr);
  EXPECT_TRUE(sleeper->isAsleep());
  // An assertion and not an expectation, because the next lines index into the bytes. 0xFF 0xD8
  // are the first two bytes of a JPEG file.
  ASSERT_GT(sleeper->picture.size(), 2u);
  EXPECT_EQ(sleeper->picture[0], 0xFF);
  EXPECT_EQ(sleeper->picture[1], 0xD8);
  EXPECT_EQ(sleep.blocker(*sleeper), std::optional<std::string>("already asleep"));

  int hits = server.hits("/two");
  browser->tabList.select(*sleeper);
  show(*sleeper);
  ASSERT_TRUE(settled(*sleeper, "Two"));
  // The page was gone while the tab slept, as built() showed, so its back list must have been kept
  // elsewhere and given to the new page.
  EXPECT_TRUE(sleeper->canGoBack());
  EXPECT_EQ(sleeper->address(), server.url("/two"));
  // An equal count passes too: waking may show "/two" without asking the server again.
  EXPECT_GE(server.hits("/two"), hits);
  sleeper->built()->goBack();
  ASSERT_TRUE(settled(*sleeper, "One"));
}

// Goes through the reasons one by one. The loaded tab must first give no reason at all, and each
// later one is cleared before the next is set, so that an answer can't come from a reason left
// over.
TEST_F(PageBuilderTest, ReasonsKeepTabsAwake) {
  TabSleep sleep(*browser, Clock::main());
  auto blank = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->tabList.tabs.set({blank});
  EXPECT_EQ(sleep.blocker(*blank), std::optional<std::string>("blank"));
  auto pinned = openTab(server.url("/one"));
  pinned->pin.set(std::string("P"));
  EXPECT_EQ(sleep.blocker(*pinned), std::optional<std::string>("pinned"));
  auto unbuilt = browser->makeTab(Privacy::normal, Purpose::browsing);
  // adopt gives the tab an address without building a page, so it is neither blank nor ready to
  // sleep.
  unbuilt->adopt(server.url("/two"));
  EXPECT_EQ(sleep.blocker(*unbuilt), std::optional<std::string>("no page"));
  auto loaded = openTab(server.url("/three"));
  ASSERT_TRUE(settled(*loaded, "Three"));
  EXPECT_EQ(sleep.blocker(*loaded), std::nullopt);
  loaded->noisy.set(true);
  EXPECT_EQ(sleep.blocker(*loaded), std::optional<std::string>("playing sound"));
  loaded->noisy.set(false);
  browser->floating.set(loaded->id());
  EXPECT_EQ(sleep.blocker(*loaded), std::optional<std::string>("its video is out"));
  browser->floating.set(std::nullopt);
  auto child = openTab(server.url("/one"));
  // The opener link counts because the child becomes the active tab on the next line; going to
  // sleep would take away the page it came from.
  child->opener = loaded->id();
  browser->tabList.activeID.set(child->id());
  EXPECT_EQ(sleep.blocker(*loaded), std::optional<std::string>("the page on screen came from it"));
}

TEST(TabSleepTimes, IntervalFollowsTheSetting) {
  // The cases fit a quarter of the setting held between 5 and 60 seconds: 120 gives 30, 10 gives
  // 2.5 and so 5, 1800 gives 450 and so 60. Zero and negative settings give 60, not the lower
  // bound.
  struct Case {
    double after, interval;
  } cases[] = {{0, 60}, {-5, 60}, {1800, 60}, {120, 30}, {10, 5}, {1, 5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TabSleep::interval(c.after), c.interval) << c.after;
}

TEST_F(PageBuilderTest, KilledProcessOfShownTabReloadsAndOfHiddenTabOnReturn) {
  auto hidden = openTab(server.url("/one"));
  ASSERT_TRUE(settled(*hidden, "One"));
  auto shown = openTab(server.url("/two"));
  ASSERT_TRUE(settled(*shown, "Two"));
  browser->tabList.activeID.set(shown->id());

  // Counted before the process is killed, so that any higher number afterwards is the reload.
  int twoHits = server.hits("/two");
  PageBuilder::view(*shown)->killProcess();
  ASSERT_TRUE(TestLoop::runUntil([&] { return server.hits("/two") > twoHits; }));
  show(*shown);
  ASSERT_TRUE(settled(*shown, "Two"));

  int oneHits = server.hits("/one");
  PageBuilder::view(*hidden)->killProcess();
  // The hidden tab is marked stale when its process ends. That mark is what the test waits for,
  // since no request is due yet.
  ASSERT_TRUE(TestLoop::runUntil([&] { return hidden->stale; }));
  EXPECT_EQ(server.hits("/one"), oneHits);  // nothing reloads behind the user's back
  browser->tabList.select(*hidden);
  show(*hidden);
  // The title may still be "One" from the first load, so settled alone could pass too early. A new
  // request shows that the page really was loaded again.
  ASSERT_TRUE(TestLoop::runUntil([&] { return server.hits("/one") > oneHits; }));
  ASSERT_TRUE(settled(*hidden, "One"));
  EXPECT_FALSE(hidden->stale);
}

TEST_F(PageBuilderTest, PopupReportsReachThePopupTab) {
  server.page("/tall", "<title>Tall</title><div style='height:4000px'>tall</div>");
  server.page("/opener", "<title>Opener</title><p>x</p><script>window.open('/tall', '_blank')</script>");
  auto opener = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->watch(*opener);
  browser->tabList.tabs.set({opener});
  std::shared_ptr<Tab> popup;
  // Stands in for the program's answer to a new window. The popup's first page is made related to
  // the opener's page, as WebKit requires of a view returned for a new window, and is handed to
  // the tab before page() is asked for it.
  host.opening = [&](Tab& from, PageView& fromPage, const std::string&) -> PageView* {
    popup = browser->makeTab(Privacy::normal, Purpose::browsing);
    popup->holdFirstPage(PageView::related(fromPage));
    popup->opener = from.id();
    popup->popup = true;
    return static_cast<PageView*>(popup->page());
  };
  // Builds the page before the load, because the setting below must be in place when the page's
  // script runs.
  opener->page();
  // The script calls window.open during loading, without a user's click, and WebKit blocks that
  // unless this setting is on.
  webkit_settings_set_javascript_can_open_windows_automatically(
      webkit_web_view_get_settings(PageBuilder::view(*opener)->webView()), TRUE);
  opener->go(server.url("/opener"));
  show(*opener);
  ASSERT_TRUE(TestLoop::runUntil([&] { return popup && popup->built() && !popup->built()->url().empty(); }));
  auto* page = PageBuilder::view(*popup);
  // Scroll reports wait for an animation frame, which only a shown page gets.
  GtkWindow* second = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(second, 600, 400);
  gtk_window_set_child(second, page->gtkWidget());
  gtk_window_present(second);
  ASSERT_TRUE(TestLoop::runUntil([&] { return page->url() == server.url("/tall") && !page->loading(); }));
  // The content is 4000 pixels tall in a window 400 high, so there is room to scroll to 1000. The
  // position must reach the popup's tab while the opener's stays at 0.
  page->evaluate("window.scrollTo(0, 1000)", PageView::World::page, [](auto, auto) {});
  ASSERT_TRUE(TestLoop::runUntil([&] { return popup->reading() > 0; }));
  EXPECT_EQ(opener->reading(), 0);
  // The widget leaves the window first, then the test's hold on the tab goes, and the window is
  // destroyed last. The popup was never put in the tab list.
  gtk_window_set_child(second, nullptr);
  popup.reset();
  gtk_window_destroy(second);
}

TEST_F(PageBuilderTest, ReaderRebuildsAnArticleAndRefusesAShortPage) {
  // Two paragraphs of 300 letters make an article that the reader accepts; the short page has a
  // single brief paragraph and is refused.
  std::string paragraph(300, 'w');
  server.page("/article", "<title>Art</title><nav>menu</nav><article><h1>Head</h1><p>" + paragraph + "</p><p>" +
                              paragraph + "</p><script>1</script></article>");
  server.page("/short", "<title>Short</title><p>one short paragraph</p>");
  auto tab = openTab(server.url("/short"));
  ASSERT_TRUE(settled(*tab, "Short"));
  // An optional tells "not answered yet" from the answer false, which a plain bool could not.
  std::optional<bool> found;
  PageCalls::toggleReader(*tab, [&](bool f) { found = f; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return found.has_value(); }));
  EXPECT_FALSE(*found);
  EXPECT_FALSE(tab->reader());

  tab->go(server.url("/article"));
  ASSERT_TRUE(settled(*tab, "Art"));
  // Without the reset the next wait would end at once on the answer for the short page.
  found.reset();
  PageCalls::toggleReader(*tab, [&](bool f) { found = f; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return found.has_value(); }));
  EXPECT_TRUE(*found);
  EXPECT_TRUE(tab->reader());
  std::optional<nlohmann::json> shape;
  PageBuilder::view(*tab)->evaluate(
      "[!!document.getElementById('brenno-reader'), document.querySelectorAll('nav, script').length, "
      "document.querySelector('#brenno-reader h1').textContent]",
      PageView::World::page, [&](std::optional<nlohmann::json> v, auto) { shape = v ? *v : nlohmann::json(); });
  ASSERT_TRUE(TestLoop::runUntil([&] { return shape.has_value(); }));
  // The reader's element exists, no nav or script is left in the document, and the article's
  // heading is kept.
  EXPECT_EQ(*shape, nlohmann::json({true, 0, "Head"}));

  int hits = server.hits("/article");
  PageCalls::toggleReader(*tab, nullptr);  // off again: the page comes back by reloading
  EXPECT_FALSE(tab->reader());
  ASSERT_TRUE(TestLoop::runUntil([&] { return server.hits("/article") > hits; }));
}

TEST_F(PageBuilderTest, FillPassesTextsUnchangedAndReadsOnlyTrueAsYes) {
  server.page("/form", "<title>Form</title><p>x</p>");
  auto tab = openTab(server.url("/form"));
  ASSERT_TRUE(settled(*tab, "Form"));
  std::optional<bool> answer;
  PageCalls::fill(*tab, "u", "p", [&](bool ok) { answer = ok; });  // no forms script: no
  ASSERT_TRUE(TestLoop::runUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);

  // A stand-in forms script in the program's world that accepts only the exact texts.
  const std::string password = "p`w${x}\\z";
  answer.reset();
  // Goes into the program's world because fill looks for the forms script there. The arguments
  // user and pass stay captured by the arrow function for the later calls.
  PageBuilder::view(*tab)->call("window.__tolvaForms = {fill: (u, p) => u === user && p === pass ? true : 'yes'};",
                                {{"user", "me"}, {"pass", password}}, PageView::World::program, [](auto, auto) {});
  PageCalls::fill(*tab, "me", password, [&](bool ok) { answer = ok; });
  ASSERT_TRUE(TestLoop::runUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(*answer);
  answer.reset();
  // 'yes' counts as true in JavaScript, so this checks that fill wants the boolean itself and not
  // just some truthy value.
  PageCalls::fill(*tab, "me", "other", [&](bool ok) { answer = ok; });  // answers 'yes', not true
  ASSERT_TRUE(TestLoop::runUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
}

TEST_F(PageBuilderTest, SweepPutsIdleBackgroundTabsToSleepOnlyWhileSwitchedOn) {
  auto older = openTab(server.url("/one"));
  ASSERT_TRUE(settled(*older, "One"));
  auto newer = openTab(server.url("/two"));
  ASSERT_TRUE(settled(*newer, "Two"));
  auto shown = openTab(server.url("/three"));
  ASSERT_TRUE(settled(*shown, "Three"));
  browser->tabList.activeID.set(shown->id());
  // Moves the last use into the past instead of waiting: one tab is now idle for about 1000
  // seconds, the other for about 400.
  older->touched -= 1000;
  newer->touched -= 400;
  TabSleep sleep(*browser, Clock::main());

  Preferences::shared().sleepsTabs.set(false);
  sleep.pressure(true);
  // Nothing happening gives no event to wait for, so the loop runs for a moment in which a wrong
  // sleep could show.
  TestLoop::spin(0.2);
  EXPECT_FALSE(older->isAsleep());
  EXPECT_FALSE(newer->isAsleep());

  Preferences::shared().sleepsTabs.set(true);
  // 1000 is over 600 and 400 is not, so just the older tab goes.
  sleep.sweep(600, false);  // only the tab idle for 600 s or more
  ASSERT_TRUE(TestLoop::runUntil([&] { return older->isAsleep(); }));
  EXPECT_FALSE(newer->isAsleep());
  // The limit of 300 now takes in the tab idle for 400 seconds, while the active tab keeps its
  // page.
  sleep.pressure(false);  // a warning: idle 300 s or more
  ASSERT_TRUE(TestLoop::runUntil([&] { return newer->isAsleep(); }));
  EXPECT_FALSE(shown->isAsleep());
  EXPECT_NE(shown->built(), nullptr);
}
