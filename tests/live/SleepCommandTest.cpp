#include <gtest/gtest.h>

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

// The automation's sleep follows the browser's own rules: a loaded tab behind the shown one goes to sleep
// and says so; the shown one stays awake and says why, as does the sleeping one asked again.
TEST(SleepCommand, PutsABackgroundTabToSleepAndTellsWhyNotOtherwise) {
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/Two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor("sleep-command"));
  ASSERT_TRUE(tolva.ready());
  const std::string behind = LiveTabs::loadFirst(tolva, server.url("/One"), "One");
  ASSERT_FALSE(behind.empty());
  ASSERT_TRUE(tolva.clickPage());
  const std::string shown = LiveTabs::openLoaded(tolva, server.url("/Two"), "Two");
  ASSERT_FALSE(shown.empty());

  EXPECT_EQ(tolva.ask({{"do", "sleep"}, {"id", behind}}), json({{"said", "asleep"}, {"asleep", true}}));
  EXPECT_EQ(tolva.ask({{"do", "sleep"}, {"id", behind}}), json({{"said", "already asleep"}, {"asleep", true}}));
  EXPECT_EQ(tolva.ask({{"do", "sleep"}, {"id", shown}}), json({{"said", "on screen"}, {"asleep", false}}));
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab["id"] == behind) EXPECT_EQ(tab["asleep"], true) << tab.dump();
}
