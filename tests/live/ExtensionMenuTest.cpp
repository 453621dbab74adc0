#include <gtest/gtest.h>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "TolvaPaths.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// A right click on a page shows the item an extension added to the page's context menu; choosing it with
// the keyboard reaches the extension, which tells the page's server.
// Off for now: on a loaded machine one run in four never sees the menu come up after the right click, and
// why is not known yet.
TEST(ExtensionMenuLive, DISABLED_ARightClickShowsTheExtensionsItemAndChoosingItReachesTheExtension) {
  TestServer server;
  server.page("/page.html", "<!doctype html><title>Plain</title><body style='margin:0'><p>Plain page</p></body>");
  int clicks = 0;
  server.handle("/clicked", [&](const TestServer::Request&) {
    ++clicks;
    return TestServer::Reply{};
  });
  LiveTolva tolva(LiveTolva::probeFor("extension-menu"), false);
  tolva.run.environment.push_back(
      {"TOLVA_TEST_EXTENSIONS", (std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "menu-click").string()});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/page.html"), "Plain").empty());
  // The page is on screen once the address field has left it.
  json frame;
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}}, 30);
    if (!seen.is_object() || !seen["address"].is_object() || seen["address"]["shown"] != false) return false;
    frame = seen["pageFrame"];
    return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
  }));

  // The item is the menu's last: Up in a fresh menu reaches it. Until the menu is up, the keys go to the
  // plain page, where they do nothing.
  ASSERT_TRUE(tolva.clickIn(frame, 0.5, 0.875, 3));
  ASSERT_TRUE(tolva.until([&] {
    if (clicks > 0) return true;
    tolva.hands.key("Up");
    tolva.hands.key("Return");
    return false;
  }));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(server.hits("/clicked"), 1);
}
