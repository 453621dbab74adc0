#include <gtest/gtest.h>

#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;

namespace {

// Web Inspector from its keys opens the engine's inspector for the page, and again closes it; the probe
// reads the engine's own state.
TEST(Inspector, WebInspectorKeysOpenAndThenCloseTheInspector) {
  TestServer server;
  server.page("/inspect", sizedPage("Inspect me", "<p>words to inspect</p>"));
  LiveTolva tolva(LiveTolva::probeFor("inspector-"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/inspect"), "Inspect me").empty());
  ASSERT_TRUE(tolva.clickPage());
  json seen = tolva.ask({{"do", "probe"}}, 5);
  EXPECT_EQ(seen["inspectorShown"], false) << seen.dump();

  ASSERT_TRUE(tolva.hands.key("ctrl+alt+i"));
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 5);
    return seen["inspectorShown"] == true;
  }, 30)) << seen["windows"].dump();

  // The inspector docks beside the page and takes the keyboard: the person clicks back into the page.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+alt+i"));
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 5);
    return seen["inspectorShown"] == false;
  }, 30)) << seen["windows"].dump();
}

}  // namespace
