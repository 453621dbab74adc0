#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace panel_motion_test {

// The layer's entry in the automation's report of the panels' motion (coming, going or gone).
json entry(LiveTolva& tolva, const std::string& layer, bool leaving) {
  const json seen = tolva.probe();
  if (!seen["panelMotion"].is_array()) return nullptr;
  for (const auto& item : seen["panelMotion"])
    if (item.value("layer", "") == layer && item.value("leaving", !leaving) == leaving) return item;
  return nullptr;
}

std::vector<double> drawnOf(const json& item) {
  std::vector<double> out;
  for (const auto& v : item["drawn"]) out.push_back(v.get<double>());
  return out;
}

std::string shown(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += std::to_string(v).substr(0, 5) + " ";
  return out;
}

struct Route {
  std::string layer;
  std::string keys;
};

// Every panel a key opens, closed again with Escape.
const std::vector<Route> routes = {
    {"history", "ctrl+y"},   {"downloads", "ctrl+shift+j"}, {"settings", "ctrl+comma"},
    {"passwords", "ctrl+alt+l"}, {"review", "ctrl+shift+u"},
};

void startWith(LiveTolva& tolva, bool animations) {
  // The desktop's setting, where GTK reads it without a settings daemon.
  const auto gtk = tolva.run.home / "config" / "gtk-4.0";
  std::filesystem::create_directories(gtk);
  std::ofstream(gtk / "settings.ini") << "[Settings]\ngtk-enable-animations=" << (animations ? "true" : "false") << "\n";
  tolva.start();
}

}  // namespace panel_motion_test

using namespace panel_motion_test;

// Each panel opened by its key fades in from nothing while it grows into place: its first frame is faint,
// not the whole dimmed panel at once, and it only grows from there; Escape fades it out the same way, and
// it is gone afterwards.
TEST(PanelMotion, PanelsFadeInAndOutOverSeveralFrames) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Some text on a page");
  LiveTolva tolva(LiveTolva::probeFor("panel-motion"), false);
  startWith(tolva, true);
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
  ASSERT_TRUE(tolva.clickPage());
  for (const Route& route : routes) {
    SCOPED_TRACE(route.layer);
    ASSERT_TRUE(tolva.hands.key(route.keys));
    json item;
    ASSERT_TRUE(tolva.until([&] {
      item = entry(tolva, route.layer, false);
      return item.is_object() && item.value("now", 0.0) == 1.0;
    }, 20)) << tolva.probe()["panelMotion"].dump();
    const auto in = drawnOf(item);
    ASSERT_FALSE(in.empty());
    // How many frames a loaded machine draws on the way varies; the first always comes one frame in.
    EXPECT_GT(in.front(), 0.0) << shown(in);
    EXPECT_LT(in.front(), 0.5) << "its first frame is already the whole panel: " << shown(in);
    EXPECT_TRUE(std::is_sorted(in.begin(), in.end())) << "it turned back on its way in: " << shown(in);
    EXPECT_EQ(in.back(), 1.0) << shown(in);
    tolva.shot("looks-panel-" + route.layer);

    ASSERT_TRUE(tolva.hands.key("Escape"));
    ASSERT_TRUE(tolva.until([&] {
      item = entry(tolva, route.layer, true);
      return item.is_object() && item.value("now", 1.0) == 0.0 && !entry(tolva, route.layer, false).is_object();
    }, 20)) << tolva.probe()["panelMotion"].dump();
    const auto out = drawnOf(item);
    ASSERT_FALSE(out.empty()) << "it went at once";
    EXPECT_GT(out.front(), 0.5) << "its first frame going is already faint: " << shown(out);
    EXPECT_LT(out.front(), 1.0) << shown(out);
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend())) << "it came back on its way out: " << shown(out);
  }
  EXPECT_EQ(tolva.crashLog(), "");
}

// With the desktop's animations turned off, each panel is there whole in its first frame and goes at once.
TEST(PanelMotion, WithoutAnimationsPanelsComeAndGoAtOnce) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Some text on a page");
  LiveTolva tolva(LiveTolva::probeFor("panel-still"), false);
  startWith(tolva, false);
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
  ASSERT_TRUE(tolva.clickPage());
  for (const Route& route : routes) {
    SCOPED_TRACE(route.layer);
    ASSERT_TRUE(tolva.hands.key(route.keys));
    json item;
    ASSERT_TRUE(tolva.until([&] {
      item = entry(tolva, route.layer, false);
      return item.is_object() && !item["drawn"].empty();
    }, 20)) << tolva.probe()["panelMotion"].dump();
    const auto in = drawnOf(item);
    EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](double v) { return v == 1.0; })) << shown(in);
    ASSERT_TRUE(tolva.hands.key("Escape"));
    ASSERT_TRUE(tolva.until([&] {
      item = entry(tolva, route.layer, true);
      return item.is_object() && !entry(tolva, route.layer, false).is_object();
    }, 20)) << tolva.probe()["panelMotion"].dump();
    EXPECT_TRUE(item["drawn"].empty()) << item.dump();
  }
  EXPECT_EQ(tolva.crashLog(), "");
}
