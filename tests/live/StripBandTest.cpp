#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTolva.h"

using nlohmann::json;
using tolva::test::LiveTolva;

// The empty tab strip drags the window, but not within 140 points of its trailing edge.
TEST(StripBand, TheTrailingBandNeverDragsTheWindow) {
  LiveTolva tolva(LiveTolva::probeFor("band"), false);
  std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar", false}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  int width = 0;
  ASSERT_TRUE(tolva.until([&] {
    for (const auto& shown : tolva.ask({{"do", "probe"}}, 30).value("windows", json::array()))
      if (shown.value("kind", "") == "GtkApplicationWindow" && shown["frame"].is_array())
        width = shown["frame"][2].get<int>();
    return width > 600;
  }, 30));
  struct Case {
    int fromTrailingEdge;
    bool drags;
  } cases[] = {{500, true}, {300, true}, {139, false}, {130, false}, {60, false}};
  // The strip's middle line, under the 34-point title row of the window's buttons and menu bar.
  const int y = 34 + 26;
  for (const auto& c : cases) {
    const json hit = tolva.ask({{"do", "hit"}, {"x", width - c.fromTrailingEdge}, {"y", y}});
    EXPECT_EQ(hit["titleBar"], false) << hit.dump();
    EXPECT_EQ(hit["canMoveWindow"], c.drags) << c.fromTrailingEdge << ": " << hit.dump();
  }
  EXPECT_EQ(tolva.crashLog(), "");
}
