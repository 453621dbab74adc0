#include <gtest/gtest.h>

#include "browser/TabSleep.h"

using tolva::TabSleep;
using Ids = std::vector<std::string>;

namespace {

struct Case {
  const char* name;
  std::vector<TabSleep::Live> live;
  std::size_t most;
  Ids asleep;
};

class TabSleepBound : public ::testing::TestWithParam<Case> {};

// Only as many as are over the bound go, the least recently used first, passing over those kept awake;
// loading pages go only when the loaded ones are not enough.
TEST_P(TabSleepBound, PicksTheLeastRecentlyUsedFreeTabs) {
  const Case& c = GetParam();
  EXPECT_EQ(TabSleep::overBound(c.live, c.most), c.asleep);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabSleepBound,
    ::testing::Values(Case{"within", {{"a", 1, true}, {"b", 2, true}}, 2, {}},
                      Case{"oldest", {{"c", 30, true}, {"a", 10, true}, {"b", 20, true}, {"d", 40, true}}, 2, {"a", "b"}},
                      Case{"kept", {{"a", 10, false}, {"b", 20, true}, {"c", 30, true}}, 2, {"b"}},
                      Case{"none_free", {{"a", 10, false}, {"b", 20, false}, {"c", 30, false}}, 1, {}},
                      Case{"one", {{"a", 10, true}, {"b", 5, true}}, 1, {"b"}},
                      Case{"loaded_first", {{"a", 10, true, true}, {"b", 20, true}, {"c", 30, true}}, 2, {"b"}},
                      Case{"loading_too",
                           {{"a", 10, true, true}, {"b", 20, true}, {"c", 30, true, true}, {"d", 40, false}},
                           1, {"b", "a", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Of the pages loading out of sight, only the newest few go on; loaded pages and those kept awake are no
// part of it.
TEST(TabSleepLoading, TheOldestLoadingPagesBeyondTheFewSleep) {
  const std::vector<TabSleep::Live> live{{"a", 10, true, true}, {"b", 20, true, true},  {"c", 30, true, true},
                                         {"d", 40, false, true}, {"e", 50, true, false}, {"f", 60, true, true}};
  EXPECT_EQ(TabSleep::overLoading(live, 3), (Ids{"a"}));
  EXPECT_EQ(TabSleep::overLoading(live, 1), (Ids{"a", "b", "c"}));
  EXPECT_EQ(TabSleep::overLoading(live, 4), Ids{});
}

// A page starts its web process only while the live pages and the processes still leaving stay under the
// bound; nothing waits when no process is leaving, as nothing would end to make room.
TEST(TabSleepStart, WaitsOnlyForLeavingProcessesThatWouldPassTheBound) {
  struct {
    std::size_t live, leaving, most;
    bool room;
  } cases[] = {{49, 0, 50, true}, {49, 1, 50, false}, {48, 1, 50, true}, {10, 40, 50, false},
               {10, 39, 50, true}, {60, 0, 50, true}, {0, 1, 1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(TabSleep::roomBeside(c.live, c.leaving, c.most), c.room) << c.live << " " << c.leaving << " " << c.most;
}

}  // namespace
