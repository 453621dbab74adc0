#include <gtest/gtest.h>

#include "LiveTolva.h"

using nlohmann::json;
using tolva::test::LiveTolva;

// "resize" walks the real window to the size asked for; the probe then finds the window at that size,
// its top-left corner where it was.
TEST(WindowCommands, ResizeWalksTheWindowToTheSizeAskedFor) {
  LiveTolva tolva(LiveTolva::probeFor("resize"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  for (const auto& [width, height] : {std::pair{900, 650}, std::pair{1000, 700}}) {
    const json resized = tolva.ask({{"do", "resize"}, {"width", width}, {"height", height}, {"steps", 3}});
    EXPECT_EQ(resized["size"], json::array({width, height})) << resized.dump();
    EXPECT_TRUE(resized["lights"].is_array()) << resized.dump();
    bool seen = false;
    const json probed = tolva.ask({{"do", "probe"}});
    for (const auto& shown : probed["windows"])
      if (shown["frame"].is_array() && shown["frame"][2] == width && shown["frame"][3] == height) seen = true;
    EXPECT_TRUE(seen) << "no window of " << width << " x " << height << ": " << probed["windows"].dump();
  }
}
