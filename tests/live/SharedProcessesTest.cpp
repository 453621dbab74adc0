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

}  // namespace shared_processes

// Tabs opened with Ctrl+T on one site run in one web process; a tab of another site gets its own.
TEST(SharedProcesses, TabsOfOneSiteShareAWebProcessAndOtherSitesDoNot) {
  using shared_processes::processOf;
  TestServer site;
  TestServer elsewhere("127.0.0.2");
  site.page("/one", titledPage("One"));
  site.page("/two", titledPage("Two"));
  elsewhere.page("/three", titledPage("Three"));
  LiveTolva tolva(LiveTolva::probeFor("shared-sites"));
  ASSERT_TRUE(tolva.ready());
  const std::string one = LiveTabs::loadFirst(tolva, site.url("/one"), "One");
  ASSERT_FALSE(one.empty());
  const std::string two = LiveTabs::openLoaded(tolva, site.url("/two"), "Two");
  ASSERT_FALSE(two.empty());
  const std::string three = LiveTabs::openLoaded(tolva, elsewhere.url("/three"), "Three");
  ASSERT_FALSE(three.empty());

  long first = 0, second = 0, third = 0;
  ASSERT_TRUE(tolva.until([&] {
    first = processOf(tolva, one);
    second = processOf(tolva, two);
    third = processOf(tolva, three);
    return first && second && third;
  }, 20)) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(first, second) << "two tabs of one site";
  EXPECT_NE(first, third) << "a tab of another site";
  EXPECT_EQ(tolva.crashLog(), "");
}

// The web process two tabs share is killed: the tab on screen loads its page again at once, the one behind
// it when it is chosen (Ctrl+1), and both share a process again.
TEST(SharedProcesses, ACrashOfASharedProcessIsRecoveredOnEachTab) {
  using shared_processes::processOf;
  using shared_processes::tabWith;
  TestServer site;
  site.page("/one", titledPage("One"));
  site.page("/two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor("shared-crash"));
  ASSERT_TRUE(tolva.ready());
  const std::string one = LiveTabs::loadFirst(tolva, site.url("/one"), "One");
  ASSERT_FALSE(one.empty());
  const std::string two = LiveTabs::openLoaded(tolva, site.url("/two"), "Two");
  ASSERT_FALSE(two.empty());
  long shared = 0;
  ASSERT_TRUE(tolva.until([&] {
    shared = processOf(tolva, one);
    return shared && shared == processOf(tolva, two);
  }, 20)) << LiveTabs::list(tolva).dump();
  const int loadsOfOne = site.hits("/one"), loadsOfTwo = site.hits("/two");

  ASSERT_EQ(::kill(static_cast<pid_t>(shared), SIGKILL), 0);
  json behind;
  ASSERT_TRUE(tolva.until([&] {
    behind = tabWith(tolva, one);
    return behind["stale"] == true && site.hits("/two") > loadsOfTwo;
  }, 20)) << "the tab behind is marked, the shown one loads again: " << LiveTabs::list(tolva).dump();
  long recovered = 0;
  ASSERT_TRUE(tolva.until([&] { return (recovered = processOf(tolva, two)) != 0; }, 20));
  EXPECT_NE(recovered, shared);
  EXPECT_EQ(tabWith(tolva, two)["title"], "Two");

  ASSERT_TRUE(tolva.hands.key("ctrl+1"));
  json back;
  ASSERT_TRUE(tolva.until([&] {
    back = tabWith(tolva, one);
    return site.hits("/one") > loadsOfOne && back["stale"] == false && back["title"] == "One" && processOf(tolva, one);
  }, 20)) << back.dump();
  EXPECT_EQ(processOf(tolva, one), processOf(tolva, two)) << "they share a process again";
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
  EXPECT_EQ(tolva.crashLog(), "");
}

// Tabs put to sleep hold no web process: once both tabs of a shared process sleep, the process ends, while
// the tab of another site on screen keeps its own.
TEST(SharedProcesses, SleepingTabsHoldNoProcess) {
  using shared_processes::processOf;
  using shared_processes::tabWith;
  TestServer site;
  TestServer elsewhere("127.0.0.2");
  site.page("/one", titledPage("One"));
  site.page("/two", titledPage("Two"));
  elsewhere.page("/three", titledPage("Three"));
  LiveTolva tolva(LiveTolva::probeFor("shared-sleep"));
  ASSERT_TRUE(tolva.ready());
  const std::string one = LiveTabs::loadFirst(tolva, site.url("/one"), "One");
  ASSERT_FALSE(one.empty());
  const std::string two = LiveTabs::openLoaded(tolva, site.url("/two"), "Two");
  ASSERT_FALSE(two.empty());
  const std::string three = LiveTabs::openLoaded(tolva, elsewhere.url("/three"), "Three");
  ASSERT_FALSE(three.empty());
  long shared = 0, own = 0;
  ASSERT_TRUE(tolva.until([&] {
    shared = processOf(tolva, one);
    own = processOf(tolva, three);
    return shared && own && shared == processOf(tolva, two);
  }, 20)) << LiveTabs::list(tolva).dump();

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
