#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;

namespace {

// The window buttons' offset in each frame along one axis.
std::vector<int> offsets(const json& frames, const char* axis) {
  std::vector<int> out;
  for (const auto& frame : frames) out.push_back(frame["lights"][axis].get<int>());
  return out;
}

// From `from` to `to` without turning back, but for the spring's small overshoot at the end.
void expectSlide(const std::vector<int>& seen, int from, int to, const std::string& said) {
  ASSERT_GE(seen.size(), 2u) << said;
  EXPECT_EQ(seen.front(), from) << said;
  EXPECT_EQ(seen.back(), to) << said;
  const int direction = to > from ? 1 : -1;
  bool arrived = false;
  for (size_t i = 1; i < seen.size(); ++i) {
    if (!arrived) {
      EXPECT_GE(direction * (seen[i] - seen[i - 1]), 0) << said;
    }
    if (direction * (seen[i] - to) >= 0) arrived = true;
    EXPECT_LE(direction * (seen[i] - to), 4) << said;  // overshoot of about one percent
  }
  EXPECT_NE(seen[seen.size() / 3], from) << "no motion: " << said;
}

// The folded list's offset in each frame; a frame where it is not drawn counts as all the way out.
std::vector<int> listOffsets(const json& frames, int out) {
  std::vector<int> seen;
  for (const auto& frame : frames) seen.push_back(frame["motion"].value("list", out));
  return seen;
}

}  // namespace

// "film" records the window's top-left corner while the folded sidebar moves: folding slides the window
// buttons out to the left by the sidebar's width, and a peek brings them back with the list.
TEST(Film, RecordsTheWindowButtonsSlidingWithTheFold) {
  LiveTolva tolva(LiveTolva::probeFor("film"), false);
  std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar", true}, {"sidebar.width", 240}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}).value("lights", json::array()).size() == 3; }, 30));
  const std::string folder = tolva.run.support.string();

  const json folding = tolva.ask({{"do", "film"}, {"path", folder + "/fold"}, {"frames", 30}, {"action", "fold"}});
  ASSERT_EQ(folding["frames"].size(), 30u) << folding.dump();
  expectSlide(offsets(folding["frames"], "x"), 0, -240, folding.dump());
  EXPECT_EQ(folding["frames"][0]["lights"]["hidden"], false);
  EXPECT_EQ(folding["frames"][29]["lights"]["hidden"], true);
  EXPECT_EQ(tolva.ask({{"do", "probe"}}).value("lightsHidden", false), true);

  const json peeking = tolva.ask({{"do", "film"}, {"path", folder + "/peek"}, {"frames", 30}, {"action", "peek"}});
  ASSERT_EQ(peeking["frames"].size(), 30u) << peeking.dump();
  expectSlide(offsets(peeking["frames"], "x"), -240, 0, peeking.dump());
  EXPECT_EQ(peeking["frames"][29]["lights"]["hidden"], false);
  // The list comes in with the buttons, on the same spring, from the leading edge.
  expectSlide(listOffsets(peeking["frames"], -240), -240, 0, peeking.dump());
  for (const auto& frame : folding["frames"]) EXPECT_FALSE(frame["motion"].contains("list")) << frame.dump();
  for (const auto& frame : peeking["frames"]) EXPECT_EQ(frame["lights"]["y"], 0);

  // Every frame's file is written, named by its number; the times grow from about nothing.
  long previous = -1;
  size_t written = 0;
  for (size_t k = 0; k < peeking["frames"].size(); ++k) {
    const json& frame = peeking["frames"][k];
    char name[32];
    std::snprintf(name, sizeof name, "/peek-%02zu.png", k);
    if (frame.contains("file")) ++written;
    EXPECT_EQ(frame.value("file", ""), folder + name);
    EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
    EXPECT_GT(frame["t"].get<long>(), previous);
    previous = frame["t"].get<long>();
  }
  EXPECT_EQ(written, peeking["frames"].size());
  EXPECT_LT(peeking["frames"][0]["t"].get<long>(), 100);

  // No action: nothing moves.
  const json still = tolva.ask({{"do", "film"}, {"path", folder + "/still"}, {"frames", 3}});
  ASSERT_EQ(still["frames"].size(), 3u) << still.dump();
  for (const auto& frame : still["frames"]) EXPECT_EQ(frame["lights"]["x"], 0);

  const std::string refusal = "film needs something to do and a path";
  for (const json& path : {json(), json(5), json("")}) {
    json request = {{"do", "film"}, {"action", "peek"}};
    if (!path.is_null()) request["path"] = path;
    EXPECT_EQ(tolva.ask(request), json({{"error", refusal}})) << request.dump();
  }
  EXPECT_EQ(tolva.crashLog(), "");
}

// With a page on screen (it is hidden while the film runs) every frame is drawn and written, the first one
// too.
TEST(Film, WithAPageOnScreenEveryFrameIsWrittenFromTheFirst) {
  tolva::test::TestServer server;
  server.page("/page", "<!doctype html><title>Page</title><body style='background:#0a7d2c'><p>A page");
  LiveTolva tolva(LiveTolva::probeFor("film-page"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = tolva::test::LiveTabs::first(tolva);
  ASSERT_TRUE(tolva::test::LiveTabs::load(tolva, id, server.url("/page"), "Page"));
  const std::string folder = tolva.run.support.string();
  const json film = tolva.ask({{"do", "film"}, {"path", folder + "/page"}, {"frames", 4}, {"action", "fold"}});
  ASSERT_EQ(film["frames"].size(), 4u) << film.dump();
  for (size_t k = 0; k < 4; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%02zu.png", k);
    EXPECT_EQ(film["frames"][k].value("file", ""), folder + name) << film.dump();
    EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
  }
}

// A film asked for right after the window was resized, or while a fold is still moving, catches the
// window waiting to lay out: every frame is still drawn and written, each under its own number.
TEST(Film, EveryFrameIsWrittenWhileTheWindowLaysOutAnew) {
  LiveTolva tolva(LiveTolva::probeFor("film-resize"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"welcome", false}})["ok"], true);
  const std::string folder = tolva.run.support.string();
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const json resized = tolva.ask({{"do", "resize"}, {"width", 800 + 40 * i}, {"height", 600}, {"steps", 3}});
    ASSERT_FALSE(resized.contains("error")) << resized.dump();
    for (const std::string kind : {"r", "f"}) {
      const std::string path = folder + "/" + kind + std::to_string(i);
      json request = {{"do", "film"}, {"path", path}, {"frames", 4}};
      if (kind == "f") request["action"] = "fold";
      const json film = tolva.ask(request);
      ASSERT_EQ(film["frames"].size(), 4u) << film.dump();
      for (int k = 0; k < 4; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "-%02d.png", k);
        EXPECT_EQ(film["frames"][k].value("file", ""), path + name) << film.dump();
        EXPECT_TRUE(std::filesystem::exists(path + name)) << path + name;
      }
    }
  }
  EXPECT_EQ(tolva.crashLog(), "");
}
