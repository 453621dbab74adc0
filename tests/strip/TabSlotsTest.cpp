#include <gtest/gtest.h>

#include <vector>

#include "strip/TabSlots.h"

using tolva::TabSlots;

// Three pinned tabs of 30 and then pills of 100, 2 apart: where each starts and which lie in a stretch.
TEST(TabSlots, PlacesFollowTheExtentsAndTheSpacing) {
  TabSlots slots(2);
  EXPECT_EQ(slots.count(), 0);
  EXPECT_DOUBLE_EQ(slots.length(), 0);
  EXPECT_EQ(slots.between(0, 500), std::make_pair(0, 0));

  std::vector<double> extents{30, 30, 30};
  extents.resize(10003, 100);
  slots.setExtents(extents);
  EXPECT_EQ(slots.count(), 10003);
  EXPECT_DOUBLE_EQ(slots.start(0), 0);
  EXPECT_DOUBLE_EQ(slots.start(3), 96);
  EXPECT_DOUBLE_EQ(slots.start(4), 198);
  EXPECT_DOUBLE_EQ(slots.extent(3), 100);
  EXPECT_DOUBLE_EQ(slots.extent(10003), 0);
  EXPECT_DOUBLE_EQ(slots.length(), 90 + 100 * 10000 + 2 * 10002);

  struct Case {
    double from, to;
    std::pair<int, int> tabs;
  } cases[] = {
      {0, 1, {0, 1}},            // the first tab only
      {29, 31, {0, 1}},          // the gap after it belongs to no tab
      {29, 33, {0, 2}},          // into the second
      {96, 198, {3, 4}},         // exactly the first pill
      {97, 199, {3, 5}},         // a point into the next
      {-500, 0, {0, 0}},         // before the list
      {1e9, 2e9, {10003, 10003}},  // past its end
      {5e5, 5e5 + 1020, {4904, 4915}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "…" + std::to_string(c.to));
    EXPECT_EQ(slots.between(c.from, c.to), c.tabs);
  }
}

// The tabs near a view: the view and as much again either side, at least the least asked.
TEST(TabSlots, NearAViewReachesAViewEitherSide) {
  TabSlots slots(2);
  slots.setExtents(std::vector<double>(1000, 28));  // rows 30 apart
  EXPECT_EQ(slots.near(0, 600, 300), std::make_pair(0, 40));
  EXPECT_EQ(slots.near(3000, 600, 300), std::make_pair(80, 140));
  // A view not yet laid out reaches the least either side.
  EXPECT_EQ(slots.near(3000, 0, 300), std::make_pair(90, 110));
  EXPECT_EQ(slots.near(29700, 600, 300), std::make_pair(970, 1000));
}
