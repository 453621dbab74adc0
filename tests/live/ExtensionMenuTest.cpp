#include <gtest/gtest.h>

#include "LiveTolva.h"
#include "TestServer.h"
#include "TolvaPaths.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

// Off until the page the automation opens is the window's shown page (its probe reports no page frame for
// it yet), so the click cannot be aimed.
// A right click on a page shows the item an extension added to the page's context menu; choosing it with
// the keyboard reaches the extension, which tells the page's server.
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
  const json opened = tolva.ask({{"do", "open"}, {"url", server.url("/page.html")}});
  ASSERT_TRUE(opened.contains("id")) << opened.dump();
  EXPECT_EQ(tolva.ask({{"do", "wait"}, {"id", opened["id"]}, {"seconds", 20}})["title"], "Plain");
  json frame;
  ASSERT_TRUE(tolva.until([&] {
    frame = tolva.ask({{"do", "probe"}}, 30)["pageFrame"];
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
