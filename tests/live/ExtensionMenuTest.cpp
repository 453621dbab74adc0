#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestServer.h"
#include "TolvaPaths.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TempDir;
using tolva::test::TestServer;

namespace {

// The program with the menu extension, copied and told where the test's server is; its page is loaded in
// the first tab once the extension has made its items (the server heard "/ready").
struct MenuRun {
  TestServer server;
  TempDir dir;
  LiveTolva tolva{LiveTolva::probeFor("extension-menu"), false};
  std::string tab;

  MenuRun() {
    server.page("/page.html", "<!doctype html><title>Plain</title><body style='margin:0'><p>Plain page</p></body>");
    server.handle("/ready", [](const TestServer::Request&) { return TestServer::Reply{}; });
    const auto folder = dir / "menu-click";
    std::filesystem::copy(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "menu-click", folder,
                          std::filesystem::copy_options::recursive);
    std::ofstream(folder / "server.js") << "const SERVER = '" << server.url("") << "';\n";
    tolva.run.environment.push_back({"TOLVA_TEST_EXTENSIONS", folder.string()});
  }

  bool start() {
    tolva.start();
    if (!tolva.ready()) return false;
    // A right click before the items exist shows a menu without them.
    if (!tolva.until([&] { return server.hits("/ready") > 0; })) return false;
    tab = LiveTabs::loadFirst(tolva, server.url("/page.html"), "Plain");
    return !tab.empty();
  }

  // The item is the menu's last: Up in a fresh menu reaches it. Until the menu is up, the keys go to the
  // plain page, where they do nothing.
  bool chooseLastUntil(const std::function<bool()>& heard) {
    return tolva.until([&] {
      if (heard()) return true;
      tolva.hands.key("Up");
      tolva.hands.key("Return");
      return false;
    });
  }
};

}  // namespace

// A right click on a page shows the item an extension added to the page's context menu; choosing it with
// the keyboard reaches the extension, which tells the page's server.
TEST(ExtensionMenuLive, ARightClickShowsTheExtensionsItemAndChoosingItReachesTheExtension) {
  MenuRun run;
  int clicks = 0;
  run.server.handle("/clicked", [&](const TestServer::Request&) {
    ++clicks;
    return TestServer::Reply{};
  });
  ASSERT_TRUE(run.start());
  // The page is on screen once the address field has left it.
  json frame;
  ASSERT_TRUE(run.tolva.until([&] {
    json seen = run.tolva.ask({{"do", "probe"}}, 30);
    if (!seen.is_object() || !seen["address"].is_object() || seen["address"]["shown"] != false) return false;
    frame = seen["pageFrame"];
    return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
  }));
  ASSERT_TRUE(run.tolva.clickIn(frame, 0.5, 0.875, 3));
  ASSERT_TRUE(run.chooseLastUntil([&] { return clicks > 0; }));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(run.server.hits("/clicked"), 1);
  EXPECT_EQ(run.server.hits("/tab-clicked"), 0);
}

// A right click on a tab in the strip shows the extension's item for tabs; choosing it gives the extension
// that tab, with its address (the extension may access the page's host).
TEST(ExtensionMenuLive, ATabsMenuInTheStripShowsTheExtensionsItemForTabs) {
  MenuRun run;
  std::string query;
  run.server.handle("/tab-clicked", [&](const TestServer::Request& request) {
    query = request.query;
    return TestServer::Reply{};
  });
  ASSERT_TRUE(run.start());
  // The page has the keys, so those sent before the menu is up do nothing.
  ASSERT_TRUE(run.tolva.clickPage());
  auto window = run.tolva.window();
  ASSERT_TRUE(window);
  const LiveTabs::Pill pill = LiveTabs::pillAt(*window, 0);
  ASSERT_TRUE(run.tolva.hands.clickAt(pill.middleX(), pill.middleY(), 3));
  ASSERT_TRUE(run.chooseLastUntil([&] { return !query.empty(); }));
  EXPECT_EQ(run.server.hits("/tab-clicked"), 1);
  EXPECT_EQ(run.server.hits("/clicked"), 0);
  char* text = g_uri_unescape_string(query.c_str(), nullptr);
  const std::string unescaped = text ? text : "";
  g_free(text);
  const auto tabs = LiveTabs::list(run.tolva);
  ASSERT_FALSE(tabs.empty());
  EXPECT_NE(unescaped.find("url=" + run.server.url("/page.html")), std::string::npos) << unescaped;
  EXPECT_EQ(unescaped.find("id=-1"), std::string::npos) << unescaped;
}
