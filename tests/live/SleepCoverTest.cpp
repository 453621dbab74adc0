#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace sleep_cover_test {

// A page that tells which visit it is, in its title and in large type on a colour of its own, never kept
// in a cache: a woken tab asks the server again.
TestServer::Reply visit(int n) {
  TestServer::Reply reply;
  const char* colours[] = {"#c0392b", "#27ae60", "#2980b9", "#8e44ad"};
  const std::string title = "Visit " + std::to_string(n);
  reply.body = "<!doctype html><title>" + title + "</title><body style='margin:0;height:3000px;background:" +
               colours[n % 4] + "'><h1 style='font:bold 90px sans-serif;color:white'>" + title + "</h1>";
  reply.headers["Cache-Control"] = "no-store";
  return reply;
}

bool sleepCover(LiveTolva& tolva) { return tolva.probe().value("sleepCover", false); }

// Puts the first tab to sleep from the second, then comes back to it with Ctrl+1 while the server holds
// its page back: the snapshot it kept covers the stage meanwhile.
void wakeHeldBack(LiveTolva& tolva, TestServer& server, const std::string& first, int n) {
  ASSERT_TRUE(tolva.hands.key("ctrl+2"));
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[1].value("active", false); }));
  ASSERT_EQ(tolva.ask({{"do", "sleep"}, {"id", first}})["asleep"], true);
  server.holdBack("/woken", visit(n), 0);
  ASSERT_TRUE(tolva.hands.key("ctrl+1"));
  ASSERT_TRUE(tolva.until([&] { return sleepCover(tolva); })) << tolva.probe().dump();
}

}  // namespace sleep_cover_test

using namespace sleep_cover_test;

// A woken tab's snapshot goes as soon as the person scrolls over the page, and as soon as its page has
// loaded, not seconds later.
TEST(SleepCover, GoesOnAScrollAndWhenThePageHasLoaded) {
  TestServer server;
  std::atomic<int> visits = 0;
  server.handle("/woken", [&](const TestServer::Request&) { return visit(++visits); });
  server.page("/other", "<!doctype html><title>Other</title><p>other");
  LiveTolva tolva(LiveTolva::probeFor("sleep-cover"));
  ASSERT_TRUE(tolva.ready());
  const std::string first = LiveTabs::loadFirst(tolva, server.url("/woken"), "Visit 1");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_FALSE(LiveTabs::openLoaded(tolva, server.url("/other"), "Other").empty());

  // A wheel turn over the page while it is still on its way: the cover goes. A key pressed after it tells
  // when the window has taken the wheel.
  wakeHeldBack(tolva, server, first, 2);
  tolva.shot("pages-sleep-cover-waking");
  json frame;
  // The page is on the stage once its start has come.
  ASSERT_TRUE(tolva.until([&] { return (frame = tolva.probe()["pageFrame"]).is_array(); })) << tolva.probe().dump();
  ASSERT_TRUE(tolva.clickIn(frame, 0.5, 0.6, 5)) << frame.dump();
  ASSERT_TRUE(tolva.hands.key("ctrl+y"));
  ASSERT_TRUE(tolva.until([&] { return tolva.probe().value("history", false); }));
  EXPECT_FALSE(sleepCover(tolva));
  ASSERT_TRUE(tolva.hands.key("Escape"));
  server.release("/woken");
  ASSERT_EQ(tolva.ask({{"do", "wait"}, {"id", first}, {"seconds", 30}})["title"], "Visit 2");

  // Untouched, the cover stays while the page is on its way and is gone once it has loaded.
  wakeHeldBack(tolva, server, first, 3);
  server.release("/woken");
  ASSERT_EQ(tolva.ask({{"do", "wait"}, {"id", first}, {"seconds", 30}})["title"], "Visit 3");
  EXPECT_FALSE(sleepCover(tolva));
  tolva.shot("pages-sleep-cover-loaded");
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}
