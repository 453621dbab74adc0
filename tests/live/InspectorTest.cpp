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

// Gives the keyboard back to the main window: the inspector opens in a window of its own, which takes it.
bool focusMainWindow(LiveTolva& tolva) {
  const json seen = tolva.ask({{"do", "probe"}}, 5);
  for (const auto& w : seen["windows"])
    if (w.value("kind", "") == "GtkApplicationWindow") {
      auto ids = tolva.hands.run({"search", "--onlyvisible", "--name", "^" + w.value("title", "") + "$"});
      if (!ids || ids->empty()) return false;
      std::string id = ids->substr(0, ids->find('\n'));
      return tolva.hands.run({"windowfocus", "--sync", id}).has_value();
    }
  return false;
}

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

  ASSERT_TRUE(focusMainWindow(tolva));
  ASSERT_TRUE(tolva.hands.key("ctrl+alt+i"));
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 5);
    return seen["inspectorShown"] == false;
  }, 30)) << seen["windows"].dump();
}

}  // namespace
