#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "BenchClient.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::BenchClient;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace layout_motion_test {

void startWith(LiveTolva& tolva, bool animations, const std::string& tongue) {
  // The desktop's setting, where GTK reads it without a settings daemon.
  const auto gtk = tolva.run.home / "config" / "gtk-4.0";
  std::filesystem::create_directories(gtk);
  std::ofstream(gtk / "settings.ini") << "[Settings]\ngtk-enable-animations=" << (animations ? "true" : "false") << "\n";
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", tongue}}.dump();
  tolva.start();
}

json panelOf(LiveTolva& tolva) {
  const json seen = tolva.probe();
  return seen["settingsPanel"].is_object() ? seen["settingsPanel"] : json::object();
}

json rowTitled(const json& panel, const std::string& title) {
  if (panel.contains("rows"))
    for (const auto& row : panel["rows"])
      if (row["title"] == title) return row;
  return nullptr;
}

// Waits for the open panel, laid out, to satisfy the condition; the last panel seen is left in `panel`.
bool waitPanel(LiveTolva& tolva, json& panel, const std::function<bool(const json&)>& done) {
  return tolva.until([&] {
    panel = panelOf(tolva);
    return panel["open"] == true && panel["laidOut"] == true && done(panel);
  });
}

// The Tabs page of the settings, opened with its key and its chip as a person does.
void openTabsPage(LiveTolva& tolva, json& panel) {
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+comma"));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return !p["page"].is_null(); })) << panel.dump();
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "tabs") chip = c;
  ASSERT_TRUE(chip.is_object()) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["page"] == "tabs"; })) << panel.dump();
}

struct Flip {
  std::string title;  // the switch's row
  bool on;            // what it is switched to
};

std::string shown(const json& drawn) { return drawn.dump(); }

// Clicks the switch of the row and waits until the page has moved from `before` and the layout has come
// to rest; gives the motion the layout's change reported, with the frames it drew, and the page's frame.
std::pair<json, json> flip(LiveTolva& tolva, json& panel, const Flip& flip, const json& before) {
  const json row = rowTitled(panel, flip.title);
  EXPECT_TRUE(row.is_object()) << panel.dump();
  if (!row.is_object()) return {};
  EXPECT_EQ(row["on"], !flip.on) << row.dump();
  EXPECT_TRUE(tolva.clickIn(row["controlFrame"]));
  json motion, page;
  const bool done = tolva.until([&] {
    const json seen = tolva.probe();
    motion = seen["layoutMotion"];
    page = seen["pageFrame"];
    return motion.is_object() && motion["now"] == 1.0 && page.is_array() && page != before;
  }, 20);
  EXPECT_TRUE(done) << motion.dump() << " " << page.dump();
  return {motion, page};
}

// How far the page moved across and down.
std::pair<int, int> moved(const json& before, const json& after) {
  if (!before.is_array() || !after.is_array() || before.size() < 2 || after.size() < 2) return {-1000, -1000};
  return {after[0].get<int>() - before[0].get<int>(), after[1].get<int>() - before[1].get<int>()};
}

}  // namespace layout_motion_test

using namespace layout_motion_test;

// Each of the two layout switches of Settings › Tabs, clicked, moves the window's layout with the layout
// spring: the frames drawn on the way stand between where it was and where it goes, starting near the old
// layout, and a film of the sidebar coming in and going catches it on its way; the page ends beside the
// sidebar or between the title row and the strip.
TEST(LayoutMotion, TheLayoutSwitchesMoveTheLayoutOverSeveralFrames) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Some text on a page");
  for (const std::string tongue : {"en", "ru"}) {
    SCOPED_TRACE(tongue);
    const bool ru = tongue == "ru";
    const std::string side = ru ? "Вкладки сбоку" : "Sidebar tabs", bottom = ru ? "Вкладки снизу" : "Tabs along the bottom";
    LiveTolva tolva(LiveTolva::probeFor("layout-motion-" + tongue), false);
    startWith(tolva, true, tongue);
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
    json panel;
    openTabsPage(tolva, panel);
    if (HasFatalFailure()) return;
    std::future<json> filmed;
    for (const Flip& step : {Flip{side, true}, Flip{side, false}, Flip{bottom, true}, Flip{bottom, false}}) {
      SCOPED_TRACE(step.title + (step.on ? " on" : " off"));
      ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return rowTitled(p, step.title).is_object(); }))
          << panel.dump();
      const json before = tolva.probe()["pageFrame"];
      if (step.title == side) {
        // The sidebar's switch is filmed (the film hides the page while it runs): the frames show the
        // sidebar coming in, or leaving, while the spring moves it.
        const std::string film = (tolva.run.support / "turning").string();
        filmed = std::async(std::launch::async, [&tolva, film] {
          return BenchClient::ask(tolva.run.socket, {{"do", "film"}, {"path", film}, {"frames", 40}}, 60);
        });
        TestLoop::spin(0.15);
      }
      const auto [motion, page] = flip(tolva, panel, step, before);
      ASSERT_TRUE(motion.is_object());
      const json& drawn = motion["drawn"];
      const auto between = std::count_if(drawn.begin(), drawn.end(), [](const json& v) {
        return v.get<double>() > 0.02 && v.get<double>() < 0.98;
      });
      EXPECT_GE(between, 3) << "not on a spring: " << shown(drawn);
      ASSERT_FALSE(drawn.empty());
      EXPECT_LT(drawn.front().get<double>(), 0.5) << "its first frame is already the new layout: " << shown(drawn);
      EXPECT_EQ(drawn.back().get<double>(), 1.0) << shown(drawn);
      // The page makes room for the sidebar at its side, or moves up from under the strip to the title row.
      const std::pair<int, int> expected = step.title == side ? std::pair{step.on ? 232 : -232, step.on ? -52 : 52}
                                                              : std::pair{0, step.on ? -18 : 18};
      EXPECT_EQ(moved(before, page), expected) << before.dump() << " " << page.dump();
      if (step.title == side) {
        ASSERT_TRUE(filmed.valid());
        const json frames = filmed.get()["frames"];
        ASSERT_TRUE(frames.is_array());
        // Frames taken while the spring ran are written: the one nearest half way is kept for a person.
        int middle = -1;
        double nearest = 1;
        for (size_t k = 0; k < frames.size(); ++k) {
          const double at = frames[k]["motion"].value("layout", 1.0);
          if (frames[k].contains("file") && std::abs(at - 0.5) < nearest) {
            nearest = std::abs(at - 0.5);
            middle = static_cast<int>(k);
          }
        }
        ASSERT_GE(middle, 0) << frames.dump();
        EXPECT_LT(nearest, 0.4) << "no frame caught the spring on its way: " << frames.dump();
        if (const char* shots = std::getenv("TOLVA_SHOTS"))
          std::filesystem::copy_file(frames[middle]["file"].get<std::string>(),
                                     std::filesystem::path(shots) / ("layout-spring-mid-" + std::string(step.on ? "in-" : "out-") + tongue + ".png"),
                                     std::filesystem::copy_options::overwrite_existing);
      }
    }
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// With the desktop's animations off, the layout switches move everything at once: the change draws no
// frame on the way.
TEST(LayoutMotion, WithoutAnimationsTheLayoutChangesAtOnce) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Some text on a page");
  LiveTolva tolva(LiveTolva::probeFor("layout-still"), false);
  startWith(tolva, false, "en");
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
  json panel;
  openTabsPage(tolva, panel);
  if (HasFatalFailure()) return;
  for (const Flip& step : {Flip{"Sidebar tabs", true}, Flip{"Sidebar tabs", false}, Flip{"Tabs along the bottom", true}}) {
    SCOPED_TRACE(step.title + (step.on ? " on" : " off"));
    ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return rowTitled(p, step.title).is_object(); }))
        << panel.dump();
    const json before = tolva.probe()["pageFrame"];
    const auto [motion, page] = flip(tolva, panel, step, before);
    ASSERT_TRUE(motion.is_object());
    EXPECT_TRUE(motion["drawn"].empty()) << motion.dump();
  }
  EXPECT_EQ(tolva.crashLog(), "");
}
