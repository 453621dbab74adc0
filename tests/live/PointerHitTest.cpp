#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// Where the probe finds a pill of the tab strip by its title, in window coordinates; null when not drawn.
json pillFrame(LiveTolva& tolva, const std::string& title) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  if (!seen.is_object() || !seen["list"].is_array()) return json();
  for (const auto& item : seen["list"]) {
    const std::string shown = item.value("text", "");
    if (item["kind"] == "pill" && shown.substr(0, shown.find('\n')) == title) return item["frame"];
  }
  return json();
}

}  // namespace

// "hit" reads what lies under a point of the real window, and its middle click through the X server
// closes the tab whose pill it lands on.
TEST(PointerHit, ReadsThePointAndMiddleClicksAPill) {
  TestServer server;
  for (const char* name : {"A", "B"})
    server.page(std::string("/") + name, std::string("<!doctype html><title>") + name + "</title><p>" + name);
  LiveTolva tolva(LiveTolva::probeFor("hit"), false);
  std::filesystem::create_directories(tolva.run.support);
  json tabs = json::array();
  for (const char* name : {"A", "B"})
    tabs.push_back({{"url", server.url(std::string("/") + name)}, {"title", name}});
  std::ofstream(tolva.run.support / "session.json") << json{{"tabs", tabs}, {"active", 0}}.dump();
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"sidebar", false}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());

  json frame;
  ASSERT_TRUE(tolva.until([&] { return (frame = pillFrame(tolva, "B")).is_array(); }, 30));
  const double x = frame[0].get<int>() + frame[2].get<int>() / 2.0;
  const double y = frame[1].get<int>() + frame[3].get<int>() / 2.0;

  const json read = tolva.ask({{"do", "hit"}, {"x", x}, {"y", y}});
  EXPECT_NE(read["view"], "") << read.dump();
  EXPECT_TRUE(read["canMoveWindow"].is_boolean()) << read.dump();
  const json below = tolva.ask({{"do", "hit"}, {"x", x}, {"y", 600}});
  EXPECT_EQ(below["titleBar"], false) << below.dump();

  const json middle = tolva.ask({{"do", "hit"}, {"x", x}, {"y", y}, {"middle", true}});
  EXPECT_EQ(middle, json({{"tabsBefore", 2}, {"tabsAfter", 1}}));

  const json twice = tolva.ask({{"do", "hit"}, {"x", x}, {"y", 600}, {"double", true}});
  EXPECT_EQ(twice["before"], twice["after"]) << twice.dump();
  EXPECT_TRUE(twice["zoomed"].is_boolean()) << twice.dump();
}
