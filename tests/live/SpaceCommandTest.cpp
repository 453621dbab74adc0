#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTolva.h"

using nlohmann::json;
using tolva::test::LiveTolva;

namespace {

void startWithSpaces(LiveTolva& tolva) {
  std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"spaces", true}, {"sidebar", true}}.dump();
  tolva.start();
}

}  // namespace

// "space" makes, switches, swipes to and deletes spaces, and reports the whole space state each time.
TEST(SpaceCommand, MakesSwitchesSwipesAndDeletesSpaces) {
  LiveTolva tolva(LiveTolva::probeFor("space"), false);
  startWithSpaces(tolva);
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));

  const json first = tolva.ask({{"do", "space"}});
  for (const char* key : {"on", "current", "spaces", "parked", "tabs", "making", "swipe", "pages", "stores"})
    EXPECT_TRUE(first.contains(key)) << key << " in " << first.dump();
  EXPECT_FALSE(first.contains("erasingRecords"));
  EXPECT_EQ(first["on"], true);
  ASSERT_EQ(first["spaces"].size(), 1u) << first.dump();
  const std::string home = first["spaces"][0]["name"];
  EXPECT_EQ(first["current"], home);

  const json made = tolva.ask({{"do", "space"}, {"action", "new"}});
  ASSERT_EQ(made["spaces"].size(), 2u) << made.dump();
  EXPECT_EQ(made["spaces"][1]["name"], "Test");
  EXPECT_EQ(made["spaces"][1]["shared"], true);  // shares sign-ins unless fresh
  EXPECT_EQ(made["current"], "Test");
  const json fresh = tolva.ask({{"do", "space"}, {"action", "new"}, {"name", ""}, {"fresh", true}});
  ASSERT_EQ(fresh["spaces"].size(), 3u) << fresh.dump();
  EXPECT_EQ(fresh["spaces"][2]["name"], "");
  EXPECT_EQ(fresh["spaces"][2]["shared"], false);

  // Out of range: nothing happens, and the report still comes.
  for (const json& index : {json(0), json(4), json(1.5)})
    EXPECT_EQ(tolva.ask({{"do", "space"}, {"action", "go"}, {"index", index}})["current"], "") << index.dump();
  EXPECT_EQ(tolva.ask({{"do", "space"}, {"action", "go"}})["current"], home);

  // A held swipe shows its offset; the release commits to the next space.
  const json held = tolva.ask({{"do", "space"}, {"action", "hold"}});
  EXPECT_EQ(held["swipe"], -120) << held.dump();
  tolva.ask({{"do", "space"}, {"action", "release"}});
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "space"}})["current"] == "Test"; }, 10));
  // Nothing held: a release does nothing more.
  tolva.ask({{"do", "space"}, {"action", "release"}});
  tolva::test::TestLoop::spin(0.6);
  EXPECT_EQ(tolva.ask({{"do", "space"}})["current"], "Test");

  // The current space moves to the end, then goes; the first space is never deleted.
  const json moved = tolva.ask({{"do", "space"}, {"action", "move"}, {"index", 3}});
  EXPECT_EQ(moved["spaces"][2]["name"], "Test") << moved.dump();
  const json deleted = tolva.ask({{"do", "space"}, {"action", "delete"}});
  EXPECT_EQ(deleted["spaces"].size(), 2u) << deleted.dump();
  EXPECT_EQ(deleted["current"], home);
  EXPECT_EQ(tolva.ask({{"do", "space"}, {"action", "delete"}})["spaces"].size(), 2u);
  EXPECT_EQ(tolva.crashLog(), "");
}
