#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace {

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

// Where the probe finds an item of the tab list, by kind ("pill", "row", "button") and its first text line,
// in window coordinates, in a report of the probe; empty when it is not drawn.
json itemIn(const json& seen, const std::string& kind, const std::string& text) {
  if (!seen.is_object() || !seen["list"].is_array()) return json();
  for (const auto& item : seen["list"]) {
    const std::string shown = item.value("text", "");
    if (item["kind"] == kind && shown.substr(0, shown.find('\n')) == text) return item["frame"];
  }
  return json();
}

// The same in a fresh report.
json itemFrame(LiveTolva& tolva, const std::string& kind, const std::string& text) {
  return itemIn(tolva.ask({{"do", "probe"}}, 30), kind, text);
}

int middleX(const json& frame) { return frame[0].get<int>() + frame[2].get<int>() / 2; }
int middleY(const json& frame) { return frame[1].get<int>() + frame[3].get<int>() / 2; }

// Clicks the middle of an item of the list once it is drawn.
bool clickItem(LiveTolva& tolva, const std::string& kind, const std::string& text) {
  // A list just switched in lays its items out over a few frames: the item is clicked once two looks find
  // it in the same place, not where it was a moment before.
  json frame;
  return tolva.until([&] {
    const json found = itemFrame(tolva, kind, text);
    const bool still = found.is_array() && found == frame;
    frame = found;
    return still;
  }, 10) && tolva.clickIn(frame);
}

// Carrying the first tab onto the third reorders the tabs; the window stays where it was.
TEST(Strip, CarryingATabReordersTheTabsAndNotTheWindow) {
  for (bool sidebar : {false, true}) {
    const std::string kind = sidebar ? "row" : "pill";
    SCOPED_TRACE(kind);
    TestServer server;
    servePages(server);
    LiveTolva tolva(LiveTolva::probeFor("strip-carry-" + kind), false);
    prepare(tolva, server, sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20)) << order(tolva);
    json from, to;
    ASSERT_TRUE(tolva.until([&] {
      from = itemFrame(tolva, kind, "A");
      to = itemFrame(tolva, kind, "C");
      return from.is_array() && to.is_array();
    }, 20));
    auto before = tolva.window();
    auto origin = tolva.origin();
    ASSERT_TRUE(before && origin);

    ASSERT_TRUE(tolva.hands.drag(origin->first + middleX(from), origin->second + middleY(from),
                                 origin->first + middleX(to), origin->second + middleY(to)));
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
  LiveTolva tolva(LiveTolva::probeFor("strip-switch"), false);
  prepare(tolva, server, false);
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
  // Keys go to the window once it has the pointer's click.
  ASSERT_TRUE(tolva.clickPage());

  ASSERT_TRUE(tolva.hands.key("ctrl+shift+s"));
  // The sidebar's third row selects its tab, and its "New tab" button opens one.
  ASSERT_TRUE(clickItem(tolva, "row", "C"));
  EXPECT_TRUE(tolva.until([&] { return activePath(tolva) == "C"; }, 10)) << activePath(tolva);
  ASSERT_TRUE(clickItem(tolva, "button", "New tab"));
  EXPECT_TRUE(tolva.until([&] { return order(tolva).size() == 4; }, 10)) << order(tolva);

  // Back to the strip: its second pill selects its tab.
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+s"));
  ASSERT_TRUE(clickItem(tolva, "pill", "B"));
  EXPECT_TRUE(tolva.until([&] { return activePath(tolva) == "B"; }, 10)) << activePath(tolva);
  EXPECT_EQ(tolva.crashLog(), "");
}

// Hiding the tab bar (Ctrl+S) folds the list and slides the window's own buttons out of the window with
// it; a peek at the list brings them back to their place, and the close button there closes the window.
TEST(Strip, HidingTheTabBarSlidesTheWindowButtonsAwayUntilThePeek) {
  for (bool sidebar : {false, true}) {
    SCOPED_TRACE(sidebar ? "sidebar" : "strip");
    TestServer server;
    servePages(server);
    LiveTolva tolva(LiveTolva::probeFor(std::string("strip-fold-") + (sidebar ? "side" : "strip")), false);
    prepare(tolva, server, sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
    auto window = tolva.window();
    ASSERT_TRUE(window);
    const json shown = tolva.ask({{"do", "probe"}}, 30);
    ASSERT_TRUE(shown.is_object() && shown["lights"].is_array()) << shown.dump();
    ASSERT_TRUE(tolva.clickPage());

    ASSERT_TRUE(tolva.hands.key("ctrl+s"));
    ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("folded", false); }, 10));
    EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("lightsHidden", false); }, 10));
    ASSERT_EQ(tolva.ask({{"do", "ui"}, {"peek", true}}, 5), json({{"ok", true}}));
    json peeked;
    EXPECT_TRUE(tolva.until([&] {
      peeked = tolva.ask({{"do", "probe"}}, 5);
      return peeked.value("lightsHidden", true) == false && peeked["lights"] == shown["lights"];
    }, 10)) << peeked.dump();
    // The close button, where the probe found it before folding.
    ASSERT_EQ(shown["lights"].size(), 3u);
    auto origin = tolva.origin();
    ASSERT_TRUE(origin);
    ASSERT_TRUE(tolva.hands.clickAt(origin->first + shown["lights"][0][0].get<int>() + 6,
                                    origin->second + shown["lights"][0][1].get<int>()));
    EXPECT_TRUE(tolva.until([&] { return !tolva.run.alive() || !tolva.window(); }, 10));
  }
}

// The pill as the probe finds it: its slot ("frame") and where it is drawn ("drawn").
json pillItem(LiveTolva& tolva, const std::string& text) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  for (const auto& item : seen.value("list", json::array()))
    if (item["kind"] == "pill" && item.value("text", "").substr(0, item.value("text", "").find('\n')) == text)
      return item;
  return json();
}

int drawnX(const json& item) { return item.is_object() && item["drawn"].is_array() ? item["drawn"][0].get<int>() : -1; }

// A tab carried along the strip stays under the pointer between its slots and the tabs make way beneath
// it; let go, it lands in its slot.
TEST(Strip, ACarriedTabFollowsThePointerBetweenItsSlots) {
  TestServer server;
  servePages(server);
  LiveTolva tolva(LiveTolva::probeFor("strip-follow"), false);
  prepare(tolva, server, false);
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
  json a, b;
  ASSERT_TRUE(tolva.until([&] {
    a = itemFrame(tolva, "pill", "A");
    b = itemFrame(tolva, "pill", "B");
    return a.is_array() && b.is_array() && a[0] != b[0];
  }, 20));
  auto origin = tolva.origin();
  ASSERT_TRUE(origin);
  const int x0 = origin->first + middleX(a), y0 = origin->second + middleY(a);
  const int step = b[0].get<int>() - a[0].get<int>();
  ASSERT_GT(step, 60);

  ASSERT_TRUE(tolva.hands.move(x0, y0));
  ASSERT_TRUE(tolva.hands.run({"mousedown", "1"}));
  // A third of a step: the tab follows the pointer and the order stays.
  const int short_ = step / 3;
  for (int i = 1; i <= 6; ++i) tolva.hands.move(x0 + short_ * i / 6, y0);
  json item;
  EXPECT_TRUE(tolva.until([&] {
    item = pillItem(tolva, "A");
    return std::abs(drawnX(item) - (a[0].get<int>() + short_)) <= 2;
  }, 10)) << item.dump();
  EXPECT_EQ(order(tolva), "ABC");
  // Past half a step: B takes the first slot and A, in the second slot, is still drawn under the pointer.
  const int long_ = step * 2 / 3;
  for (int i = 1; i <= 6; ++i) tolva.hands.move(x0 + short_ + (long_ - short_) * i / 6, y0);
  EXPECT_TRUE(tolva.until([&] { return order(tolva) == "BAC"; }, 10)) << order(tolva);
  EXPECT_TRUE(tolva.until([&] {
    item = pillItem(tolva, "A");
    return item.is_object() && item["frame"][0] == b[0] && std::abs(drawnX(item) - (a[0].get<int>() + long_)) <= 2;
  }, 10)) << item.dump();
  ASSERT_TRUE(tolva.hands.run({"mouseup", "1"}));
  // Let go, it springs into its slot.
  EXPECT_TRUE(tolva.until([&] {
    item = pillItem(tolva, "A");
    return item.is_object() && drawnX(item) == item["frame"][0].get<int>() && item["frame"][0] == b[0];
  }, 10)) << item.dump();
  EXPECT_EQ(order(tolva), "BAC");
  EXPECT_EQ(tolva.crashLog(), "");
}

// The selection highlight slides from the tab it leaves to the one selected, through the places between,
// and sits on the tab a click selects.
TEST(Strip, TheSelectionHighlightSlidesBetweenTabs) {
  TestServer server;
  servePages(server);
  LiveTolva tolva(LiveTolva::probeFor("strip-slide"), false);
  prepare(tolva, server, false);
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC" && activePath(tolva) == "A"; }, 20));
  json a, b, c;
  ASSERT_TRUE(tolva.until([&] {
    a = itemFrame(tolva, "pill", "A");
    b = itemFrame(tolva, "pill", "B");
    c = itemFrame(tolva, "pill", "C");
    const json seen = tolva.ask({{"do", "probe"}}, 30);
    return a.is_array() && b.is_array() && c.is_array() && seen["highlight"] == a;
  }, 20));

  const std::string folder = tolva.run.support.string();
  const json film = tolva.ask({{"do", "film"}, {"path", folder + "/slide"}, {"frames", 30}, {"action", "next"}});
  ASSERT_EQ(film["frames"].size(), 30u) << film.dump();
  EXPECT_EQ(film["frames"][0]["highlight"], a) << film.dump();
  int between = 0;
  for (const auto& frame : film["frames"]) {
    ASSERT_TRUE(frame["highlight"].is_array()) << frame.dump();
    const int x = frame["highlight"][0].get<int>();
    between += x > a[0].get<int>() && x < b[0].get<int>();
  }
  EXPECT_GE(between, 1) << "the highlight jumped: " << film.dump();
  EXPECT_EQ(film["frames"].back()["highlight"], b) << film.dump();
  EXPECT_EQ(activePath(tolva), "B");

  // A click on C: the highlight ends on C.
  ASSERT_TRUE(tolva.clickIn(c));
  EXPECT_TRUE(tolva.until([&] { return activePath(tolva) == "C"; }, 10));
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 30);
    return seen["highlight"] == c;
  }, 10)) << seen["highlight"].dump();
  EXPECT_EQ(tolva.crashLog(), "");
}

// Folded, the list comes back when the pointer is pushed against the screen's edge with the window standing
// there: it slides in with its tabs, and a click on one selects it.
TEST(Strip, TheFoldedListPeeksWithItsTabsAtTheScreensEdge) {
  for (bool sidebar : {true, false}) {
    const std::string kind = sidebar ? "row" : "pill";
    SCOPED_TRACE(kind);
    TestServer server;
    servePages(server);
    LiveTolva tolva(LiveTolva::probeFor("strip-peek-" + kind), false);
    prepare(tolva, server, sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+s"));
    ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("folded", false); }, 10));
    // Folded and not peeking, the list's items are nowhere drawn.
    EXPECT_TRUE(tolva.until([&] { return !itemFrame(tolva, kind, "C").is_array(); }, 10));

    // The window against the screen's top-left corner; the pointer at the screen's very edge.
    ASSERT_TRUE(tolva.toCorner());
    auto box = tolva.window();
    ASSERT_TRUE(box);
    ASSERT_TRUE(sidebar ? tolva.hands.move(0, box->height / 2) : tolva.hands.move(box->width / 2, 0));
    EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("peeking", false); }, 10));

    // The list that came in holds the tabs, inside the window, and they work.
    json frame;
    ASSERT_TRUE(tolva.until([&] {
      frame = itemFrame(tolva, kind, "C");
      return frame.is_array() && frame[0].get<int>() >= 0 && frame[1].get<int>() >= 0;
    }, 10)) << frame.dump();
    ASSERT_TRUE(clickItem(tolva, kind, "C"));
    EXPECT_TRUE(tolva.until([&] { return activePath(tolva) == "C"; }, 10)) << activePath(tolva);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// With "sidebar.hides" on the sidebar is folded away from the start, and turning the setting off brings it
// back in its place.
TEST(Strip, SidebarHidesFoldsTheSidebar) {
  TestServer server;
  servePages(server);
  LiveTolva tolva(LiveTolva::probeFor("strip-hides"), false);
  std::filesystem::create_directories(tolva.run.support);
  json tabs = json::array();
  for (const char* name : {"A", "B", "C"}) tabs.push_back({{"url", server.url(std::string("/") + name)}, {"title", name}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar", true}, {"sidebar.hides", true}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
  EXPECT_TRUE(tolva.ask({{"do", "probe"}}, 5).value("folded", false));
  EXPECT_FALSE(itemFrame(tolva, "row", "A").is_array());

  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"hides", false}}, 5), json({{"ok", true}}));
  EXPECT_TRUE(tolva.until([&] { return !tolva.ask({{"do", "probe"}}, 5).value("folded", true); }, 10));
  EXPECT_TRUE(tolva.until([&] { return itemFrame(tolva, "row", "A").is_array(); }, 10));
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"hides", true}}, 5), json({{"ok", true}}));
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("folded", false); }, 10));
  EXPECT_EQ(tolva.crashLog(), "");
}

// The probe's window buttons are where the screen shows them: the close button's red disc is centred on
// the reported left edge plus half its width, at the reported middle height; before folding and while peeking.
TEST(Strip, TheWindowButtonsAreReportedWhereTheyAreDrawn) {
  for (bool sidebar : {false, true}) {
    SCOPED_TRACE(sidebar ? "sidebar" : "strip");
    TestServer server;
    servePages(server);
    LiveTolva tolva(LiveTolva::probeFor(std::string("strip-lights-") + (sidebar ? "side" : "strip")), false);
    prepare(tolva, server, sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
    for (bool folded : {false, true}) {
      SCOPED_TRACE(folded ? "peeking" : "unfolded");
      if (folded) {
        ASSERT_TRUE(tolva.clickPage());
        ASSERT_TRUE(tolva.hands.key("ctrl+s"));
        ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 5).value("lightsHidden", false); }, 10));
        ASSERT_EQ(tolva.ask({{"do", "ui"}, {"peek", true}}, 5), json({{"ok", true}}));
        ASSERT_TRUE(tolva.until([&] { return !tolva.ask({{"do", "probe"}}, 5).value("lightsHidden", true); }, 10));
      }
      json lights;
      ASSERT_TRUE(tolva.until([&] {
        lights = tolva.ask({{"do", "probe"}}, 5)["lights"];
        return lights.is_array() && lights.size() == 3;
      }, 20)) << lights.dump();
      auto origin = tolva.origin();
      ASSERT_TRUE(origin);
      const int left = origin->first + lights[0][0].get<int>(), middle = origin->second + lights[0][1].get<int>();
      // A generous box around where it should be, so a misplaced report still finds the disc.
      const int boxX = std::max(0, left - 16), boxY = std::max(0, middle - 20);
      int minX = 0, maxX = -1, minY = 0, maxY = -1;
      ASSERT_TRUE(tolva.until([&] {
        auto grab = ScreenGrab::take(tolva.screen.name(), boxX, boxY, 44, 40);
        if (!grab) return false;
        minX = minY = 1 << 20, maxX = maxY = -1;
        for (int y = 0; y < grab->height; ++y)
          for (int x = 0; x < grab->width; ++x) {
            const auto& c = grab->at(x, y);
            if (std::abs(c[0] - 0xff) > 24 || std::abs(c[1] - 0x5f) > 24 || std::abs(c[2] - 0x57) > 24) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
          }
        // Found, and at rest: the disc whole.
        return maxX - minX >= 8 && maxY - minY >= 8;
      }, 10)) << minX << " " << maxX << " " << minY << " " << maxY;
      EXPECT_NEAR(boxX + (minX + maxX) / 2.0, left + 6, 1.5);
      EXPECT_NEAR(boxY + (minY + maxY) / 2.0, middle, 1.5);
    }
  }
}

// A page with a bar fixed along each side: on the screen they mark where the page's edges are drawn.
const char* edgesPage =
    "<!doctype html><title>A</title><style>body{margin:0;background:#8fd18f}"
    "#l,#r{position:fixed;top:0;bottom:0;width:30px}#l{left:0;background:#f00}#r{right:0;background:#00f}</style>"
    "<div id=l></div><div id=r></div>";

// Whether the screen's row runs from the page's left bar, beside the list, to its right bar at the window's
// far edge: the page drawn whole in its room.
bool edgesDrawn(LiveTolva& tolva, const json& frame) {
  auto origin = tolva.origin();
  if (!origin || !frame.is_array() || frame.size() != 4) return false;
  const int width = frame[2].get<int>();
  auto grab = ScreenGrab::take(tolva.screen.name(), origin->first + frame[0].get<int>(),
                               origin->second + frame[1].get<int>() + frame[3].get<int>() / 2, width, 1);
  if (!grab || grab->width < 40) return false;
  auto near = [](const std::array<std::uint8_t, 3>& c, std::array<int, 3> want) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(c[k] - want[k]) > 24) return false;
    return true;
  };
  return near(grab->at(2, 0), {0xff, 0, 0}) && near(grab->at(width - 20, 0), {0, 0, 0xff});
}

// Unfolding the list (Ctrl+S) gives the page its room beside the list in the frame that brings the list
// back: from then on the page is laid out to the window's far edge, never at its folded width with its
// right part pushed past the window while it waits to take the new size.
TEST(Strip, UnfoldingTheListGivesThePageItsRoomAtOnce) {
  for (bool sidebar : {true, false}) {
    const std::string kind = sidebar ? "row" : "pill";
    SCOPED_TRACE(kind);
    TestServer server;
    servePages(server);
    server.page("/A", edgesPage);
    LiveTolva tolva(LiveTolva::probeFor("strip-unfold-" + kind), false);
    prepare(tolva, server, sidebar);
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+s"));
    ASSERT_TRUE(tolva.until([&] { return !itemFrame(tolva, kind, "C").is_array(); }, 10));
    json folded;
    ASSERT_TRUE(tolva.until([&] {
      folded = tolva.probe();
      return edgesDrawn(tolva, folded["pageFrame"]);
    }, 20)) << folded["pageFrame"].dump();

    ASSERT_TRUE(tolva.hands.key("ctrl+s"));
    // The list's items are drawn again once the window has put the list back in its place; the page's
    // place is read in a frame begun after that.
    json seen;
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.probe();
      return itemIn(seen, kind, "C").is_array();
    }, 10));
    const long placed = seen.value("frames", 0L);
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.probe();
      return seen.value("frames", 0L) > placed;
    }, 10));
    const json window = seen["windows"][0]["frame"], page = seen["pageFrame"];
    ASSERT_TRUE(page.is_array() && window.is_array()) << seen.dump();
    EXPECT_EQ(page[0].get<int>() + page[2].get<int>(), window[2].get<int>()) << page.dump();
    EXPECT_EQ(page[1].get<int>() + page[3].get<int>(), window[3].get<int>()) << page.dump();
    if (sidebar) EXPECT_GT(page[0].get<int>(), 0) << page.dump();
    else EXPECT_GT(page[1].get<int>(), folded["pageFrame"][1].get<int>()) << page.dump();
    // And the screen shows the page whole there once its engine has drawn the new size.
    EXPECT_TRUE(tolva.until([&] { return edgesDrawn(tolva, tolva.probe()["pageFrame"]); }, 20));
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

}  // namespace

// Under the pointer, a sidebar row whose title is too long for it and that has nothing at its end lets the
// title run on and fade out before the close button: the points just before the button hold no text,
// where a title cut short of the button would put the end of its "…".
TEST(Strip, AHoveredRowsLongTitleFadesOutBeforeTheCloseButton) {
  TestServer server;
  const std::string title = "A title much too long to stand whole in one row of the sidebar";
  server.page("/long", "<!doctype html><title>" + title + "</title><p>long");
  servePages(server);
  LiveTolva tolva(LiveTolva::probeFor("row-fade"), false);
  prepare(tolva, server, true);
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return order(tolva) == "ABC"; }, 20));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(clickItem(tolva, "row", "B"));
  ASSERT_TRUE(tolva.until([&] { return activePath(tolva) == "B"; }, 10));
  // The first row (not the selected one) takes the long title.
  const json tabs = tolva.ask({{"do", "tabs"}})["tabs"];
  ASSERT_TRUE(tabs.is_array() && !tabs.empty()) << tabs.dump();
  ASSERT_TRUE(tolva::test::LiveTabs::load(tolva, tabs[0]["id"].get<std::string>(), server.url("/long"), title));
  json row;
  ASSERT_TRUE(tolva.until([&] {
    const json found = itemFrame(tolva, "row", title);
    const bool still = found.is_array() && found == row;
    row = found;
    return still;
  }, 20)) << tolva.probe()["list"].dump();
  const auto at = tolva.origin();
  ASSERT_TRUE(at.has_value());
  ASSERT_TRUE(tolva.hands.move(at->first + middleX(row), at->second + middleY(row)));
  // Drawn under the pointer once its close button shows.
  json close;
  ASSERT_TRUE(tolva.until([&] {
    const json seen = tolva.probe();
    for (const auto& item : seen["list"])
      if (item["kind"] == "close") close = item["frame"];
    return close.is_array();
  }, 10));
  tolva.shot("layout-hovered-row");
  const int x = at->first + row[0].get<int>(), y = at->second + row[1].get<int>();
  const int width = row[2].get<int>(), height = row[3].get<int>();
  // The screen as it stands once the hover's fade has ended: two grabs in a row alike.
  std::optional<ScreenGrab> grab, last;
  ASSERT_TRUE(tolva.until([&] {
    last = std::move(grab);
    TestLoop::spin(0.2);
    grab = ScreenGrab::take(tolva.screen.name(), x, y, width, height);
    return grab && last && grab->pixels == last->pixels;
  }, 10));
  // The row's own fill, above the text.
  const auto fill = grab->at(width - 30, 2);
  auto ink = [&](int from, int to) {
    int count = 0;
    for (int across = from; across < to; ++across)
      for (int down = 6; down < height - 6; ++down) {
        const auto& p = grab->at(across, down);
        int difference = 0;
        for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(p[c] - fill[c]));
        if (difference > 50) ++count;
      }
    return count;
  };
  EXPECT_GT(ink(20, width / 2), 20) << "no title drawn";
  const int button = close[0].get<int>() - row[0].get<int>();
  ASSERT_GT(button, width / 2) << close.dump() << " " << row.dump();
  // Where the "…" of a title cut short of the button ends; what fades out is no more than faint there.
  EXPECT_EQ(ink(button - 16, button), 0) << "text right before the close button";
  EXPECT_EQ(tolva.crashLog(), "");
}
