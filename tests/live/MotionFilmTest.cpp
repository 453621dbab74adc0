#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "LiveTolva.h"

using nlohmann::json;
using tolva::test::LiveTolva;

namespace {

void startWith(LiveTolva& tolva, const json& settings) {
  std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << settings.dump();
  tolva.start();
}

// How often consecutive values change direction (steps that stand still are skipped).
int turns(const std::vector<double>& values) {
  int turns = 0, direction = 0;
  for (size_t i = 1; i < values.size(); ++i) {
    const double step = values[i] - values[i - 1];
    if (step == 0) continue;
    const int now = step > 0 ? 1 : -1;
    if (direction && now != direction) ++turns;
    direction = now;
  }
  return turns;
}

}  // namespace

// A swipe to the next space slides the sidebar's list on by the sidebar's width, frame by frame and
// without turning back, and the space changes once it is there; the offset is 0 again afterwards.
TEST(MotionFilm, TheSpaceSlideMovesTheListOnByTheSidebarsWidth) {
  LiveTolva tolva(LiveTolva::probeFor("film-space"), false);
  startWith(tolva, {{"bench", true}, {"spaces", true}, {"sidebar", true}, {"sidebar.width", 240}});
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const std::string home = tolva.ask({{"do", "space"}})["current"];
  ASSERT_EQ(tolva.ask({{"do", "space"}, {"action", "new"}})["current"], "Test");
  // Once there and back first, so the film does not wait on the neighbour's first rows.
  tolva.ask({{"do", "space"}, {"action", "go"}, {"index", 1}});
  tolva.ask({{"do", "space"}, {"action", "hold"}});
  tolva.ask({{"do", "space"}, {"action", "release"}});
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "space"}})["current"] == "Test"; }, 10));
  ASSERT_EQ(tolva.ask({{"do", "space"}, {"action", "go"}, {"index", 1}})["current"], home);

  const std::string folder = tolva.run.support.string();
  const json film = tolva.ask({{"do", "film"}, {"path", folder + "/space"}, {"frames", 24}, {"action", "swipe"}});
  ASSERT_EQ(film["frames"].size(), 24u) << film.dump();
  std::vector<int> seen;
  for (const auto& frame : film["frames"]) seen.push_back(frame["motion"]["space"].get<int>());
  EXPECT_EQ(seen.front(), 0) << film.dump();
  // The fingers leave the list 120 points on; from there it eases on towards the sidebar's width, never
  // back, and the switch then puts it back to 0. (Drawing a frame can take longer than the 0.22 s slide
  // on a loaded machine, so how many frames catch it on its way varies: the model's tests step it frame
  // by frame.)
  size_t deepest = 0;
  for (size_t i = 1; i < seen.size(); ++i)
    if (seen[i] < seen[deepest]) deepest = i;
  for (size_t i = 1; i <= deepest; ++i) EXPECT_LE(seen[i], seen[i - 1]) << film.dump();
  EXPECT_GE(seen[deepest], -240) << film.dump();
  EXPECT_LE(seen[deepest], -120) << "the list never moved: " << film.dump();
  for (size_t i = deepest + 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], 0) << film.dump();
  EXPECT_EQ(seen.back(), 0) << film.dump();
  EXPECT_EQ(tolva.ask({{"do", "space"}})["current"], "Test");
  EXPECT_EQ(tolva.crashLog(), "");
}

// While the address field is up, the glow behind its capsule breathes: in every frame it stands between
// its smallest and largest pose, it keeps moving, size and brightness together, one way for 2.6 s at a time.
TEST(MotionFilm, TheCapsuleGlowBreathes) {
  LiveTolva tolva(LiveTolva::probeFor("film-glow"), false);
  startWith(tolva, {{"bench", true}});
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const std::string folder = tolva.run.support.string();
  // A blank first tab shows the field.
  ASSERT_TRUE(tolva.until([&] {
    const json still = tolva.ask({{"do", "film"}, {"path", folder + "/wait"}, {"frames", 1}});
    return still["frames"][0]["motion"].contains("glow");
  }, 30));

  const json film = tolva.ask({{"do", "film"}, {"path", folder + "/glow"}, {"frames", 24}, {"every", 0.05}});
  ASSERT_EQ(film["frames"].size(), 24u) << film.dump();
  std::vector<double> scales, opacities;
  for (const auto& frame : film["frames"]) {
    ASSERT_TRUE(frame["motion"].contains("glow")) << frame.dump();
    const double scale = frame["motion"]["glow"]["scale"], opacity = frame["motion"]["glow"]["opacity"];
    EXPECT_GE(scale, 0.97);
    EXPECT_LE(scale, 1.03);
    EXPECT_GE(opacity, 0.65);
    EXPECT_LE(opacity, 1.0);
    // Both follow one eased breath: the opacity is the scale's position in its range, mapped to its own.
    EXPECT_NEAR((opacity - 0.65) / 0.35, (scale - 0.97) / 0.06, 0.05) << frame.dump();
    scales.push_back(scale);
    opacities.push_back(opacity);
  }
  EXPECT_GE(std::set<double>(scales.begin(), scales.end()).size(), 3u) << "the glow stands still: " << film.dump();
  // It turns once every 2.6 s: a film of d seconds sees at most d / 2.6 + 1 turns.
  const double seconds = film["frames"].back()["t"].get<double>() / 1000;
  const int most = static_cast<int>(seconds / 2.6) + 1;
  EXPECT_LE(turns(scales), most) << film.dump();
  EXPECT_LE(turns(opacities), most) << film.dump();

  // Typing brings the offers in; they stand in place once the short fade is over.
  tolva.ask({{"do", "field"}, {"text", "exam"}, {"type", true}});
  EXPECT_TRUE(tolva.until([&] {
    const json now = tolva.ask({{"do", "film"}, {"path", folder + "/offers"}, {"frames", 1}});
    return now["frames"][0]["motion"].value("offers", 0.0) == 1.0;
  }, 10));
  EXPECT_EQ(tolva.crashLog(), "");
}

// The settings panel comes in growing from 97 % as it and its dim backdrop fade in, frame by frame and
// never back, and goes out the same way; it is gone, and the window takes clicks again, once it is out.
TEST(MotionFilm, TheSettingsPanelGrowsInAndGoesOutWithItsFade) {
  LiveTolva tolva(LiveTolva::probeFor("film-settings"), false);
  startWith(tolva, {{"bench", true}});
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const std::string folder = tolva.run.support.string();
  // Each frame's stand of the panel's motion; -1 where it is not there.
  auto stands = [](const json& film) {
    std::vector<double> out;
    for (const auto& frame : film["frames"]) out.push_back(frame["motion"].value("settings", -1.0));
    return out;
  };

  const json in = tolva.ask({{"do", "film"}, {"path", folder + "/in"}, {"frames", 20}, {"action", "settings"}});
  ASSERT_EQ(in["frames"].size(), 20u) << in.dump();
  std::vector<double> seen = stands(in);
  EXPECT_EQ(seen.front(), -1) << "the panel before it was asked for: " << in.dump();
  for (size_t i = 2; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << in.dump();
  EXPECT_EQ(seen.back(), 1) << "the panel never came in: " << in.dump();

  const json out = tolva.ask({{"do", "film"}, {"path", folder + "/out"}, {"frames", 20}, {"action", "settings"}});
  ASSERT_EQ(out["frames"].size(), 20u) << out.dump();
  seen = stands(out);
  EXPECT_EQ(seen.front(), 1) << out.dump();
  // Down to 0 and then gone, never back up.
  for (size_t i = 1; i < seen.size(); ++i) {
    if (seen[i] < 0) continue;
    EXPECT_LE(seen[i], seen[i - 1]) << out.dump();
  }
  EXPECT_TRUE(tolva.until([&] {
    const json now = tolva.ask({{"do", "film"}, {"path", folder + "/gone"}, {"frames", 1}});
    return !now["frames"][0]["motion"].contains("settings");
  }, 10)) << "the panel stayed after its motion";
  EXPECT_EQ(tolva.crashLog(), "");
}

// The welcome covers the window at once when it comes, and fades out when it ends, frame by frame and
// never back; once out it is gone.
TEST(MotionFilm, TheWelcomeFadesOutWhenItEnds) {
  LiveTolva tolva(LiveTolva::probeFor("film-welcome"), false);
  startWith(tolva, {{"bench", true}});
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  const std::string folder = tolva.run.support.string();
  auto stands = [](const json& film) {
    std::vector<double> out;
    for (const auto& frame : film["frames"]) out.push_back(frame["motion"].value("welcome", -1.0));
    return out;
  };
  const json in = tolva.ask({{"do", "film"}, {"path", folder + "/in"}, {"frames", 6}, {"action", "welcome"}});
  ASSERT_EQ(in["frames"].size(), 6u) << in.dump();
  std::vector<double> seen = stands(in);
  EXPECT_EQ(seen.front(), -1) << in.dump();
  // No motion on the way in: whole in the first frame that shows it.
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_TRUE(seen[i] == 1 || seen[i] == -1) << in.dump();
  EXPECT_EQ(seen.back(), 1) << "the welcome never came: " << in.dump();

  const json out = tolva.ask({{"do", "film"}, {"path", folder + "/out"}, {"frames", 20}, {"action", "welcome"}});
  ASSERT_EQ(out["frames"].size(), 20u) << out.dump();
  seen = stands(out);
  EXPECT_EQ(seen.front(), 1) << out.dump();
  for (size_t i = 1; i < seen.size(); ++i) {
    if (seen[i] < 0) continue;
    EXPECT_LE(seen[i], seen[i - 1]) << out.dump();
  }
  // Right after it ended it is still there, on its way out, not gone in the same moment.
  EXPECT_GE(seen[1], 0) << out.dump();
  EXPECT_LT(seen[1], 1) << out.dump();
  EXPECT_TRUE(tolva.until([&] {
    const json now = tolva.ask({{"do", "film"}, {"path", folder + "/gone"}, {"frames", 1}});
    return !now["frames"][0]["motion"].contains("welcome");
  }, 10)) << "the welcome stayed after its fade";
  EXPECT_EQ(tolva.crashLog(), "");
}
