#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace shared_processes {

json tabWith(LiveTolva& tolva, const std::string& id) {
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab["id"] == id) return tab;
  return json::object();
}

// The pid of the web process the tab's page is in, once the page has told it; 0 before.
long processOf(LiveTolva& tolva, const std::string& id) {
  json tab = tabWith(tolva, id);
  return tab.contains("process") && tab["process"].is_number() ? tab["process"].get<long>() : 0;
}

// Two tabs of one site and, on screen, one of another site, opened as a person does (Ctrl+T), each with the
// process its page is in.
struct ThreeTabs {
  TestServer site;
  TestServer elsewhere{"127.0.0.2"};
  std::string one, two, three;
  long shared = 0, own = 0;

  ThreeTabs() {
    site.page("/one", titledPage("One"));
    site.page("/two", titledPage("Two"));
    elsewhere.page("/three", titledPage("Three"));
  }

  // False when a tab did not load or a page never told its process.
  bool open(LiveTolva& tolva) {
    one = LiveTabs::loadFirst(tolva, site.url("/one"), "One");
    two = one.empty() ? "" : LiveTabs::openLoaded(tolva, site.url("/two"), "Two");
    three = two.empty() ? "" : LiveTabs::openLoaded(tolva, elsewhere.url("/three"), "Three");
    return !three.empty() && tolva.until([&] {
      shared = processOf(tolva, one);
      own = processOf(tolva, three);
      return shared && own && processOf(tolva, two);
    }, 20);
  }
};

}  // namespace shared_processes

// Tabs opened with Ctrl+T on one site run in one web process; a tab of another site gets its own.
TEST(SharedProcesses, TabsOfOneSiteShareAWebProcessAndOtherSitesDoNot) {
  shared_processes::ThreeTabs tabs;
  LiveTolva tolva(LiveTolva::probeFor("shared-sites"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tabs.open(tolva)) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(shared_processes::processOf(tolva, tabs.two), tabs.shared) << "two tabs of one site";
  EXPECT_NE(tabs.own, tabs.shared) << "a tab of another site";
  EXPECT_EQ(tolva.crashLog(), "");
}

// The web process two tabs share is killed: the tab on screen (Ctrl+2) loads its page again at once, the one
// behind it when it is chosen (Ctrl+1), and both share a process again; the tab of another site is untouched.
TEST(SharedProcesses, ACrashOfASharedProcessIsRecoveredOnEachTab) {
  using shared_processes::processOf;
  using shared_processes::tabWith;
  shared_processes::ThreeTabs tabs;
  LiveTolva tolva(LiveTolva::probeFor("shared-crash"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tabs.open(tolva)) << LiveTabs::list(tolva).dump();
  ASSERT_EQ(processOf(tolva, tabs.two), tabs.shared);
  ASSERT_TRUE(tolva.hands.key("ctrl+2"));
  ASSERT_TRUE(tolva.until([&] { return tabWith(tolva, tabs.two)["active"] == true; }));
  const int loadsOfOne = tabs.site.hits("/one"), loadsOfTwo = tabs.site.hits("/two");

  ASSERT_EQ(::kill(static_cast<pid_t>(tabs.shared), SIGKILL), 0);
  ASSERT_TRUE(tolva.until([&] {
    return tabWith(tolva, tabs.one)["stale"] == true && tabs.site.hits("/two") > loadsOfTwo;
  }, 20)) << "the tab behind is marked, the shown one loads again: " << LiveTabs::list(tolva).dump();
  long recovered = 0;
  ASSERT_TRUE(tolva.until([&] { return (recovered = processOf(tolva, tabs.two)) != 0; }, 20));
  EXPECT_NE(recovered, tabs.shared);
  EXPECT_EQ(tabWith(tolva, tabs.two)["title"], "Two");
  EXPECT_EQ(tabWith(tolva, tabs.three)["stale"], false);
  EXPECT_EQ(processOf(tolva, tabs.three), tabs.own) << "another site's process lives on";

  ASSERT_TRUE(tolva.hands.key("ctrl+1"));
  json back;
  ASSERT_TRUE(tolva.until([&] {
    back = tabWith(tolva, tabs.one);
    return tabs.site.hits("/one") > loadsOfOne && back["stale"] == false && back["title"] == "One" &&
           processOf(tolva, tabs.one);
  }, 20)) << back.dump();
  EXPECT_EQ(processOf(tolva, tabs.one), processOf(tolva, tabs.two)) << "they share a process again";
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
}

// Tabs put to sleep hold no web process: once both tabs of a shared process sleep, the process ends, while
// the tab of another site on screen keeps its own.
TEST(SharedProcesses, SleepingTabsHoldNoProcess) {
  using shared_processes::processOf;
  using shared_processes::tabWith;
  shared_processes::ThreeTabs tabs;
  LiveTolva tolva(LiveTolva::probeFor("shared-sleep"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tabs.open(tolva)) << LiveTabs::list(tolva).dump();
  const std::string &one = tabs.one, &two = tabs.two, &three = tabs.three;
  const long shared = tabs.shared, own = tabs.own;
  ASSERT_EQ(processOf(tolva, two), shared);

  EXPECT_EQ(tolva.ask({{"do", "sleep"}, {"id", one}})["asleep"], true);
  EXPECT_EQ(processOf(tolva, one), 0);
  EXPECT_EQ(::kill(static_cast<pid_t>(shared), 0), 0) << "the other tab still uses it";
  EXPECT_EQ(tolva.ask({{"do", "sleep"}, {"id", two}})["asleep"], true);
  EXPECT_TRUE(tolva.until([&] { return ::kill(static_cast<pid_t>(shared), 0) != 0; }, 20))
      << "web process " << shared << " lives on with no page";
  EXPECT_EQ(processOf(tolva, three), own);
  EXPECT_EQ(tabWith(tolva, three)["title"], "Three");
  EXPECT_EQ(tolva.crashLog(), "");
}

// A private tab (Ctrl+Shift+N) of a site open in a normal tab never joins that tab's process.
TEST(SharedProcesses, APrivateTabKeepsAProcessOfItsOwn) {
  using shared_processes::processOf;
  TestServer site;
  site.page("/one", titledPage("One"));
  site.page("/two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor("shared-private"));
  ASSERT_TRUE(tolva.ready());
  const std::string normal = LiveTabs::loadFirst(tolva, site.url("/one"), "One");
  ASSERT_FALSE(normal.empty());
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+n"));
  std::string hidden;
  ASSERT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["active"] == true && tab["shy"] == true) hidden = tab["id"];
    return !hidden.empty();
  }, 20)) << LiveTabs::list(tolva).dump();
  ASSERT_TRUE(LiveTabs::load(tolva, hidden, site.url("/two"), "Two"));
  long mine = 0, theirs = 0;
  ASSERT_TRUE(tolva.until([&] { return (mine = processOf(tolva, hidden)) && (theirs = processOf(tolva, normal)); }, 20))
      << LiveTabs::list(tolva).dump();
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(tolva.crashLog(), "");
}

// Closed tabs hold no web process either: Ctrl+W on the tab of another site ends its process at once, and on
// a tab of the shared process leaves that process to the tab still in it.
TEST(SharedProcesses, ClosedTabsHoldNoProcessAnotherTabUses) {
  using shared_processes::processOf;
  using shared_processes::tabWith;
  shared_processes::ThreeTabs tabs;
  LiveTolva tolva(LiveTolva::probeFor("shared-close"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tabs.open(tolva)) << LiveTabs::list(tolva).dump();
  const long shared = tabs.shared, own = tabs.own;
  ASSERT_EQ(tabWith(tolva, tabs.three)["active"], true);

  ASSERT_TRUE(tolva.hands.key("ctrl+w"));
  EXPECT_TRUE(tolva.until([&] { return ::kill(static_cast<pid_t>(own), 0) != 0; }, 20))
      << "web process " << own << " lives on with no page";
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva).size() == 2; })) << LiveTabs::list(tolva).dump();

  // What the documents hold would go with their process.
  for (const std::string& id : {tabs.one, tabs.two})
    ASSERT_EQ(tolva.ask({{"do", "eval"}, {"id", id}, {"js", "window.kept = 7"}}, 30)["value"], 7);
  ASSERT_TRUE(tolva.hands.key("ctrl+w"));
  json left;
  ASSERT_TRUE(tolva.until([&] { return (left = LiveTabs::list(tolva)).size() == 1; })) << left.dump();
  const std::string remaining = left[0]["id"];
  EXPECT_EQ(tolva.ask({{"do", "eval"}, {"id", remaining}, {"js", "window.kept"}}, 30)["value"], 7)
      << "the other tab still uses it";
  EXPECT_EQ(processOf(tolva, remaining), shared);
  EXPECT_EQ(tabWith(tolva, remaining)["stale"], false);
  EXPECT_EQ(tolva.crashLog(), "");
}
