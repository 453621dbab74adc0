#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestLoop;
using tolva::test::TestServer;

// The tab strip and the sidebar in the Dark appearance, read off the screen as a person sees them: every
// tab's text stands out from the ground it is drawn on.
namespace dark_look_test {

double luminance(const std::array<std::uint8_t, 3>& p) {
  double sum = 0;
  const double weight[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = p[i] / 255.0;
    sum += weight[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// The contrast, as the web's guidelines count it, between a frame's ground (its commonest colour) and the
// pixel of it that stands out most: a text no one can read stands out by little more than 1.
double standOut(LiveTolva& tolva, const json& frame) {
  auto origin = tolva.origin();
  if (!origin || !frame.is_array() || frame.size() != 4) return 0;
  // Clear of the capsule's rounded corners, where the strip's own ground shows.
  const int x = frame[0].get<int>() + 8, y = frame[1].get<int>() + 3;
  const int width = frame[2].get<int>() - 16, height = frame[3].get<int>() - 6;
  if (width <= 0 || height <= 0) return 0;
  TestLoop::spin(0.4);  // the highlight's slide and the hover's fade end
  auto grab = ScreenGrab::take(tolva.screen.name(), origin->first + x, origin->second + y, width, height);
  if (!grab) return 0;
  std::map<std::array<std::uint8_t, 3>, int> counts;
  for (const auto& p : grab->pixels) ++counts[p];
  const auto ground = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  const double g = luminance(ground);
  double best = 1;
  for (const auto& p : grab->pixels) {
    const double l = luminance(p);
    best = std::max(best, (std::max(l, g) + 0.05) / (std::min(l, g) + 0.05));
  }
  return best;
}

// The drawn item of the tab list (a strip pill, a sidebar row) that shows this text.
json itemShowing(LiveTolva& tolva, const std::string& kind, const std::string& text) {
  // Once two looks in a row find it in the same place: a list just switched in slides into place first.
  json found, last;
  tolva.until([&] {
    const json seen = tolva.probe();
    if (!seen["list"].is_array()) return false;
    last = found;
    found = json();
    for (const auto& item : seen["list"])
      if (item.value("kind", "") == kind && item.value("text", "").find(text) != std::string::npos)
        found = item["frame"];
    return found.is_array() && found == last;
  }, 20);
  return found;
}

bool fieldFocused(LiveTolva& tolva) {
  return tolva.until([&] {
    const json address = tolva.probe()["address"];
    return address.is_object() && address.value("focused", false) && address.value("text", "x").empty();
  }, 30);
}

bool activeTitled(LiveTolva& tolva, const std::string& title) {
  return tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["active"] == true) return tab["title"] == title;
    return false;
  }, 30);
}

// Types an address into the focused field and goes there with Return, as a person does.
bool typeAndGo(LiveTolva& tolva, const std::string& address, const std::string& title) {
  return fieldFocused(tolva) && tolva.hands.type(address) && tolva.hands.key("Return") && activeTitled(tolva, title);
}

constexpr double readable = 4.5;

}  // namespace dark_look_test

using namespace dark_look_test;

// Dark chosen, two pages typed in as a person does (the second in a new tab): the selected, hovered,
// asleep, loading, edited and pinned tabs of the strip, and the selected, hovered and pinned tabs of the sidebar, each show
// their text against their ground, in English and in Russian.
TEST(DarkLook, EveryTabStateOfTheStripAndTheSidebarIsReadable) {
  TestServer server;
  server.page("/links.html", "<!doctype html><title>Links</title><p><a href=/a>A page</a>");
  server.page("/a", "<!doctype html><title>A page</title><p>Text.");
  server.holdBack("/slow", {200, "text/html; charset=utf-8", "<!doctype html><title>Slow</title>" + std::string(4096, ' ')}, 40);
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  for (const std::string tongue : {"en", "ru"}) {
    SCOPED_TRACE(tongue);
    LiveTolva tolva(LiveTolva::probeFor("dark-" + tongue), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"look", "dark"}, {"tongue", tongue}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(typeAndGo(tolva, hostPort + "/links.html", "Links"));
    ASSERT_TRUE(tolva.hands.key("ctrl+t"));
    ASSERT_TRUE(typeAndGo(tolva, hostPort + "/a", "A page"));
    auto window = tolva.window();
    ASSERT_TRUE(window);
    auto origin = tolva.origin();
    ASSERT_TRUE(origin);
    // Out of the way of every tab.
    auto away = [&] { return tolva.hands.move(window->x + window->width / 2, window->y + window->height - 40); };
    auto over = [&](const json& frame) {
      return frame.is_array() && tolva.hands.move(origin->first + frame[0].get<int>() + frame[2].get<int>() / 2,
                                                  origin->second + frame[1].get<int>() + frame[3].get<int>() / 2);
    };
    auto look = [&](const std::string& state, const json& frame) {
      ASSERT_TRUE(frame.is_array()) << state;
      EXPECT_GE(standOut(tolva, frame), readable) << state;
      tolva.shot("window-dark-" + state + "-" + tongue);
    };

    ASSERT_TRUE(away());
    look("strip-selected", itemShowing(tolva, "pill", "A page"));
    const json links = itemShowing(tolva, "pill", "Links");
    ASSERT_TRUE(over(links));
    look("strip-hovered", links);
    ASSERT_TRUE(away());
    look("strip-unselected", links);

    const json tabs = LiveTabs::list(tolva);
    ASSERT_EQ(tabs.size(), 2u);
    tolva.ask({{"do", "sleep"}, {"id", tabs[0]["id"]}});
    ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0].value("asleep", false); }, 20));
    look("strip-asleep", itemShowing(tolva, "pill", "Links"));

    // A page still arriving: the selected tab keeps its busy mark.
    tolva.ask({{"do", "go"}, {"id", tabs[1]["id"]}, {"url", server.url("/slow")}});
    ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[1].value("loading", false); }, 20));
    json highlight;
    ASSERT_TRUE(tolva.until([&] { return (highlight = tolva.probe()["highlight"]).is_array(); }, 20));
    look("strip-loading", highlight);
    server.release("/slow");
    ASSERT_TRUE(activeTitled(tolva, "Slow"));

    // A click on the selected pill edits its address in place.
    const json selected = itemShowing(tolva, "pill", "Slow");
    ASSERT_TRUE(tolva.clickIn(selected));
    ASSERT_TRUE(tolva.until([&] {
      const json focus = tolva.probe()["focus"];
      if (!focus.is_object() || !focus["classes"].is_array()) return false;
      for (const auto& css : focus["classes"])
        if (css == "tolva-inplace") return true;
      return false;
    }, 20));
    ASSERT_TRUE(away());
    // The edited pill grows to hold the field; the highlight under it follows.
    json edited;
    ASSERT_TRUE(tolva.until([&] {
      edited = tolva.probe()["highlight"];
      return edited.is_array() && edited[2].get<int>() > selected[2].get<int>();
    }, 20)) << edited.dump();
    look("strip-edited", edited);
    ASSERT_TRUE(tolva.hands.key("Escape"));


    ASSERT_EQ(tolva.ask({{"do", "ui"}, {"sidebar", true}}), json({{"ok", true}}));
    ASSERT_TRUE(away());
    look("sidebar-selected", itemShowing(tolva, "row", "Slow"));
    const json row = itemShowing(tolva, "row", "Links");
    ASSERT_TRUE(over(row));
    look("sidebar-hovered", row);

    // The selected tab pinned from its menu in the strip, whose first item pins: the strip's pinned pill
    // leads, selected and then not, and the sidebar shows it as a tile.
    ASSERT_EQ(tolva.ask({{"do", "ui"}, {"sidebar", false}}), json({{"ok", true}}));
    const json toPin = itemShowing(tolva, "pill", "Slow");
    ASSERT_TRUE(over(toPin));
    ASSERT_TRUE(tolva.hands.clickAt(origin->first + toPin[0].get<int>() + toPin[2].get<int>() / 2,
                                    origin->second + toPin[1].get<int>() + toPin[3].get<int>() / 2, 3));
    TestLoop::spin(0.5);
    ASSERT_TRUE(tolva.hands.key("Return"));
    ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0].value("pinned", false); }, 20));
    ASSERT_TRUE(away());
    json pinned;
    ASSERT_TRUE(tolva.until([&] {
      const json seen = tolva.probe();
      pinned = nullptr;
      for (const auto& item : seen["list"])
        if (item.value("kind", "") == "pill" && (!pinned.is_array() || item["frame"][0] < pinned[0])) pinned = item["frame"];
      return pinned.is_array() && pinned[2] < toPin[2];
    }, 20)) << pinned.dump();
    look("strip-pinned-selected", pinned);
    // Another tab selected (and woken): the pinned one stands unselected.
    ASSERT_TRUE(tolva.clickIn(itemShowing(tolva, "pill", "Links")));
    ASSERT_TRUE(activeTitled(tolva, "Links"));
    ASSERT_TRUE(away());
    look("strip-pinned", pinned);
    ASSERT_EQ(tolva.ask({{"do", "ui"}, {"sidebar", true}}), json({{"ok", true}}));
    ASSERT_TRUE(away());
    look("sidebar-pinned", itemShowing(tolva, "tile", ""));

  }
}
