/*
 * Checks how a bench resize request is read, how the window size is walked to its target, and when
 * the request is refused. Step reading and the walk are called directly on BenchWindow with no
 * window at all, while refusals go through a started Bench on a StageHost and are compared as
 * whole JSON replies.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "StageHost.h"
#include "TestLoop.h"
#include "bench/Bench.h"
#include "bench/BenchWindow.h"

using nlohmann::json;
using tolva::Bench;
using tolva::BenchWindow;
using tolva::test::StageHost;
using tolva::test::TestLoop;

TEST(BenchWindow, ReadsTheNumberOfSteps) {
  // Null here means the key is left out. An absent, fractional or string count falls back to 12,
  // so 2.5 is not rounded to 2, while integers below 1 are raised to 1.
  const std::pair<json, long> cases[] = {{json(), 12}, {json(1), 1},       {json(0), 1},    {json(-5), 1},
                                         {json(2.5), 12}, {json("4"), 12}, {json(40), 40}};
  for (const auto& [steps, expected] : cases) {
    json request = {{"do", "resize"}};
    if (!steps.is_null()) request["steps"] = steps;
    EXPECT_EQ(BenchWindow::readSteps(request), expected) << request.dump();
  }
}

TEST(BenchWindow, WalksTheSizeInEvenStepsEndingAtTheTarget) {
  using Sizes = std::vector<std::pair<int, int>>;
  // The distance is split evenly: 1180 to 800 is 380, so four steps take 95 off the width, and 780
  // to 600 takes 45 off the height. The starting size is not in the list.
  EXPECT_EQ(BenchWindow::walk({1180, 780}, {800, 600}, 4), (Sizes{{1085, 735}, {990, 690}, {895, 645}, {800, 600}}));
  EXPECT_EQ(BenchWindow::walk({1180, 780}, {800, 600}, 1), (Sizes{{800, 600}}));
  EXPECT_EQ(BenchWindow::walk({800, 600}, {1000, 700}, 2), (Sizes{{900, 650}, {1000, 700}}));
}

TEST(BenchWindow, RefusesAResizeWithoutAWindowOrASize) {
  StageHost host;
  Bench bench;
  ASSERT_TRUE(bench.start(host)) << bench.problem();
  auto ask = [&](const json& request) {
    auto got = std::make_shared<std::vector<json>>();
    bench.handle(request, [got](const json& reply) { got->push_back(reply); });
    // The reply may come after handle returns, so the loop runs until one arrives. The shared
    // vector stays valid for a late callback, and a missing reply becomes null JSON, which fails
    // the comparison.
    TestLoop::runUntil([&] { return !got->empty(); }, 30);
    return got->empty() ? json() : got->front();
  };
  const json refusal = {{"error", "resize needs a width and a height"}};
  const json requests[] = {
      {{"do", "resize"}},
      {{"do", "resize"}, {"width", 800}},
      {{"do", "resize"}, {"height", 600}},
      {{"do", "resize"}, {"width", "800"}, {"height", 600}},
      {{"do", "resize"}, {"width", 800}, {"height", json::array({600})}},
  };
  for (const auto& request : requests) EXPECT_EQ(ask(request), refusal) << request.dump();
  {
    // Copied into a string because the pointer from getenv may not survive unsetenv.
    std::string saved = std::getenv("TOLVA_PROBE") ? std::getenv("TOLVA_PROBE") : "test";
    unsetenv("TOLVA_PROBE");
    EXPECT_EQ(ask({{"do", "resize"}, {"width", 800}, {"height", 600}}),
              json({{"error", "resize only works on a --test run — it would move your window"}}));
    setenv("TOLVA_PROBE", saved.c_str(), 1);
  }
}
