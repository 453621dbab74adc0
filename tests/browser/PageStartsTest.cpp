#include <gtest/gtest.h>

#include "browser/PageStarts.h"

using tolva::PageStarts;
using Ids = std::vector<std::string>;

namespace page_starts_test {

struct Case {
  const char* name;
  std::vector<PageStarts::Waiting> waiting;
  std::size_t most;
  Ids putOff;
  std::optional<std::string> next;
};

class PageStartsOrder : public ::testing::TestWithParam<Case> {};

// Out of sight, the least recently used beyond the few give up their start; the tab on screen goes first
// and never gives up, then the most recently used.
TEST_P(PageStartsOrder, PutsOffTheOldestUnseenAndStartsTheShownFirst) {
  const Case& c = GetParam();
  EXPECT_EQ(PageStarts::overflow(c.waiting, c.most), c.putOff);
  EXPECT_EQ(PageStarts::next(c.waiting), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageStartsOrder,
    ::testing::Values(Case{"none", {}, 2, {}, std::nullopt},
                      Case{"within", {{"a", 1}, {"b", 2}}, 2, {}, "b"},
                      Case{"oldest_go", {{"c", 30}, {"a", 10}, {"b", 20}, {"d", 40}}, 2, {"a", "b"}, "d"},
                      Case{"shown_first", {{"a", 10, true}, {"b", 20}, {"c", 30}}, 1, {"b"}, "a"},
                      Case{"shown_stays", {{"a", 10, true}}, 0, {}, "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts hold while keys come closer together than a person's pause.
TEST(PageStartsQuiet, StartsHoldUntilTheKeysPause) {
  EXPECT_DOUBLE_EQ(PageStarts::holdFor(0), PageStarts::quiet);
  EXPECT_DOUBLE_EQ(PageStarts::holdFor(PageStarts::quiet / 3), PageStarts::quiet * 2 / 3);
  EXPECT_EQ(PageStarts::holdFor(PageStarts::quiet), 0);
  EXPECT_EQ(PageStarts::holdFor(60), 0);
}

}  // namespace page_starts_test
