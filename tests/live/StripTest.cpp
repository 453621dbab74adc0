#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

std::string probeName(const std::string& what) { return what + std::to_string(::getpid()); }

// Where things sit in a fresh 1180×780 window, in window coordinates: the title row with the window
// buttons and the menus is 64 high; below it the strip (52 high, pills from x 100, 186 wide at three tabs, 2 apart) or
// the sidebar (rows under its 52-high top band, 30 apart, x 10 to 222).
constexpr int titleHeight = 64;
constexpr int pillY = titleHeight + 26, pillX = 190, pillStep = 188;
constexpr int rowX = 60, rowY = titleHeight + 52 + 14, rowStep = 30;

// Three tabs A, B, C restored from a session; the list is a sidebar or a strip from the start.
void prepare(LiveTolva& tolva, const TestServer& server, bool sidebar) {
  std::filesystem::create_directories(tolva.run.support);
  json tabs = json::array();
  for (const char* name : {"A", "B", "C"})
    tabs.push_back({{"url", server.url(std::string("/") + name)}, {"title", name}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar", sidebar}}.dump();
  tolva.start();
}

void servePages(TestServer& server) {
  for (const char* name : {"A", "B", "C"})
    server.page(std::string("/") + name, std::string("<!doctype html><title>") + name + "</title><p>" + name);
}

// The tabs' paths in order, e.g. "ABC".
std::string order(LiveTolva& tolva) {
  std::string out;
  json tabs = tolva.ask({{"do", "tabs"}}, 5)["tabs"];
  if (!tabs.is_array()) return out;
  for (const auto& tab : tabs) {
    std::string url = tab.value("url", "");
    out += url.empty() ? "?" : url.substr(url.size() - 1);
  }
  return out;
}

std::string activePath(LiveTolva& tolva) {
  json tabs = tolva.ask({{"do", "tabs"}}, 5)["tabs"];
  if (!tabs.is_array()) return "";
  for (const auto& tab : tabs)
    if (tab.value("active", false)) {
      std::string url = tab.value("url", "");
      return url.empty() ? "?" : url.substr(url.size() - 1);
    }
  return "";
}

struct DragCase {
  const char* name;
  bool sidebar;
  int fromX, fromY, toX, toY;
};

// Carrying the first tab two places along reorders the tabs; the window stays where it was.
TEST(Strip, CarryingATabReordersTheTabsAndNotTheWindow) {
  const DragCase cases[] = {
      {"strip", false, pillX, pillY, pillX + 2 * pillStep, pillY},
      {"sidebar", true, rowX, rowY, rowX, rowY + 2 * rowStep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server;
    servePages(server);
    LiveTolva tolva(probeName(std::string("strip-carry-") + c.name), false);
    prepare(tolva, server, c.sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20)) << order(tolva);
    auto before = tolva.window();
    ASSERT_TRUE(before);

    ASSERT_TRUE(tolva.hands.drag(before->x + c.fromX, before->y + c.fromY, before->x + c.toX, before->y + c.toY));
    EXPECT_TRUE(tolva.until([&] { return order(tolva) == "BCA"; }, 10)) << order(tolva);
    auto after = tolva.window();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, before->x);
    EXPECT_EQ(after->y, before->y);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// Turning the sidebar on while running gives it the tabs and its buttons; turning it off brings the strip
// back. Both are checked by clicking them.
TEST(Strip, SwitchingBetweenStripAndSidebarWhileRunningKeepsTheListWorking) {
  TestServer server;
  servePages(server);
  LiveTolva tolva(probeName("strip-switch"), false);
  prepare(tolva, server, false);
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
  auto window = tolva.window();
  ASSERT_TRUE(window);
  const int x = window->x, y = window->y;
  // Keys go to the window once it has the pointer's click.
  ASSERT_TRUE(tolva.hands.clickAt(x + window->width / 2, y + window->height / 2));

  ASSERT_TRUE(tolva.hands.key("ctrl+shift+s"));
  // The third row selects its tab (clicked until the sidebar is there).
  EXPECT_TRUE(tolva.until([&] {
    tolva.hands.clickAt(x + rowX, y + rowY + 2 * rowStep);
    return activePath(tolva) == "C";
  }, 10)) << activePath(tolva);
  // "New tab" under the rows opens one.
  ASSERT_TRUE(tolva.hands.clickAt(x + rowX, y + rowY + 3 * rowStep + 2));
  EXPECT_TRUE(tolva.until([&] { return order(tolva).size() == 4; }, 10)) << order(tolva);

  // Back to the strip: its second pill selects its tab.
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+s"));
  EXPECT_TRUE(tolva.until([&] {
    tolva.hands.clickAt(x + pillX + pillStep, y + pillY);
    return activePath(tolva) == "B";
  }, 10)) << activePath(tolva);
  EXPECT_EQ(tolva.crashLog(), "");
}

// Hiding the tab bar (Ctrl+S) folds the list but leaves the window's own buttons in the title row: they
// stay shown, and the close button still closes the window.
TEST(Strip, HidingTheTabBarKeepsTheWindowButtons) {
  for (bool sidebar : {false, true}) {
    SCOPED_TRACE(sidebar ? "sidebar" : "strip");
    TestServer server;
    servePages(server);
    LiveTolva tolva(probeName(std::string("strip-fold-") + (sidebar ? "side" : "strip")), false);
    prepare(tolva, server, sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
    auto window = tolva.window();
    ASSERT_TRUE(window);
    json shown = tolva.ask({{"do", "probe"}}, 5);
    ASSERT_TRUE(tolva.hands.clickAt(window->x + window->width / 2, window->y + window->height / 2));

    ASSERT_TRUE(tolva.hands.key("ctrl+s"));
    ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("folded", false); }, 10));
    // Whatever folding slides takes a third of a second; the buttons must be where they were after it.
    tolva::test::TestLoop::spin(1.0);
    json folded = tolva.ask({{"do", "probe"}}, 5);
    EXPECT_EQ(folded["lights"], shown["lights"]);
    EXPECT_EQ(folded.value("lightsHidden", true), false);
    // The close button, where the probe found it before folding.
    ASSERT_EQ(shown["lights"].size(), 3u);
    ASSERT_TRUE(tolva.hands.clickAt(window->x + shown["lights"][0][0].get<int>() + 6,
                                    window->y + shown["lights"][0][1].get<int>()));
    EXPECT_TRUE(tolva.until([&] { return !tolva.run.alive() || !tolva.window(); }, 10));
  }
}

}  // namespace
