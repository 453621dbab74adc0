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
// disc with a dark ring and arrow over the white page. Whether the pull ends short of going or goes back,
// the disc eases away afterwards and the page is left bare.
TEST(PullDisc, IsDrawnAtTheEdgeWhilePulledAndGoesAway) {
  struct Case {
    int dx;
    const char* after;  // the page the tab shows once the pull is over
  } cases[] = {{60, "/two"}, {180, "/one"}};
  TestServer server;
  server.page("/one", "<!doctype html><title>One</title><body style='background:#fff'>");
  server.page("/two", "<!doctype html><title>Two</title><body style='background:#fff'>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dx);
    LiveTolva tolva(LiveTolva::probeFor("pull-disc-" + std::to_string(c.dx)), false);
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
    // The pull over four seconds; the disc is looked at on the way, before the pull ends.
    json went;
    std::thread pulling([&] {
      went = BenchClient::ask(tolva.run.socket, {{"do", "pull"}, {"dx", c.dx}, {"steps", 40}, {"ms", 4000}}, 60);
    });
    tolva::test::TestLoop::spin(2.5);
    const std::size_t drawn = darkAtEdge();
    tolva.shot("pull-disc-" + std::to_string(c.dx));
    pulling.join();
    EXPECT_GT(drawn, 20u);
    EXPECT_TRUE(tolva.until([&] { return darkAtEdge() == 0; }, 10));
    std::string shown;
    EXPECT_TRUE(tolva.until([&] {
      const json tabs = tolva.ask({{"do", "tabs"}}, 5)["tabs"];
      if (tabs.is_array())
        for (const auto& tab : tabs)
          if (tab.value("id", "") == id) shown = tab.value("url", "");
      return shown.size() >= 4 && shown.ends_with(c.after);
    }, 10)) << shown << " " << went.dump();
  }
}

}  // namespace pull_disc_test
