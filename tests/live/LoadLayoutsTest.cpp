// A load lays the window out no more: the tab's title, its busy mark and the reload/stop button change
// while the page loads, and every layout of the window costs round trips to the X display (its monitor
// and work area) that a bare page window never pays.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

TEST(LoadLayouts, LoadingPagesDoesNotLayTheWindowOutAgain) {
  TestServer server;
  // Each page loads for half a second (its picture comes late), long enough for the busy mark to turn.
  server.handle("/late.png", [](const TestServer::Request&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TestServer::Reply reply;
    reply.contentType = "image/png";
    return reply;
  });
  for (int i = 0; i < 3; ++i)
    server.page("/p" + std::to_string(i), "<!doctype html><title>Page " + std::to_string(i) +
                                              "</title><p>Page<img src='/late.png?" + std::to_string(i) + "'>");
  server.page("/start", "<!doctype html><title>Start</title><p>start");
  LiveTolva tolva(LiveTolva::probeFor("load-layouts"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/start"), "Start");
  ASSERT_FALSE(id.empty());
  // Counted from the first look on, once the window has settled after the first page.
  ASSERT_TRUE(tolva.ask({{"do", "probe"}})["layouts"].is_number());
  long long before = -1;
  ASSERT_TRUE(tolva.until([&] {
    const long long now = tolva.ask({{"do", "probe"}})["layouts"].get<long long>();
    const bool still = now == before;
    before = now;
    return still;
  }, 20));

  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/p" + std::to_string(i)), "Page " + std::to_string(i)));
  const json after = tolva.ask({{"do", "probe"}});
  // A new title may still widen nothing: at most one layout a load, where every frame of the busy mark
  // used to lay the window out.
  EXPECT_LE(after["layouts"].get<long long>() - before, 3) << "before " << before << ", after " << after["layouts"];
  EXPECT_EQ(tolva.crashLog(), "");
}
