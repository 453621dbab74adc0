#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "BenchClient.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::BenchClient;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestServer;

namespace pull_disc_test {

// While a page is pulled towards back, the disc is drawn at the page's left edge, halfway down: a light
// disc with a dark ring and arrow over the white page; once the pull ends short of going, it is gone.
TEST(PullDisc, IsDrawnAtTheEdgeWhilePulled) {
  TestServer server;
  server.page("/one", "<!doctype html><title>One</title><body style='background:#fff'>");
  server.page("/two", "<!doctype html><title>Two</title><body style='background:#fff'>");
  LiveTolva tolva(LiveTolva::probeFor("pull-disc"), false);
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/one"), "One");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/two"), "Two"));
  const json frame = LiveTabs::laidOutFrame(tolva, id);
  const auto origin = tolva.origin();
  ASSERT_TRUE(frame.is_array() && origin);
  const int left = origin->first + frame[0].get<int>();
  const int middle = origin->second + frame[1].get<int>() + frame[3].get<int>() / 2;
  auto darkAtEdge = [&] {
    auto grab = ScreenGrab::take(tolva.screen.name(), left, middle - 40, 100, 80);
    return grab ? grab->count({0x17, 0x14, 0x13}, 60) : 0;
  };
  EXPECT_EQ(darkAtEdge(), 0u);
  // 60 points over four seconds: short of going back.
  std::thread pulling([&] {
    BenchClient::ask(tolva.run.socket, {{"do", "pull"}, {"dx", 60}, {"steps", 40}, {"ms", 4000}}, 60);
  });
  tolva::test::TestLoop::spin(2.5);
  const std::size_t drawn = darkAtEdge();
  tolva.shot("pull-disc");
  pulling.join();
  EXPECT_GT(drawn, 20u);
  EXPECT_TRUE(tolva.until([&] { return darkAtEdge() == 0; }, 10));
}

}  // namespace pull_disc_test
