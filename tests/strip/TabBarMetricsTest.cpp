#include <gtest/gtest.h>

#include "strip/TabBarMetrics.h"

using tolva::TabBarMetrics;

TEST(TabBarMetrics, WidthsFollowTheRules) {
  TabBarMetrics m{1180, false, 0};
  EXPECT_DOUBLE_EQ(m.room(), 1180 - 100 - 12 - 30 - 116 - 6);
  m.doors = 90;
  EXPECT_DOUBLE_EQ(m.room(), 1180 - 100 - 12 - 30 - 90 - 6);
  m.usesSpaces = true;
  EXPECT_DOUBLE_EQ(m.room(), 1180 - 100 - 28 - 12 - 30 - 90 - 6);

  EXPECT_DOUBLE_EQ(m.contentWidth(0, 0), 0);
  EXPECT_DOUBLE_EQ(m.pillWidth(3, 3), 186);
  EXPECT_DOUBLE_EQ(m.contentWidth(3, 3), 30 * 3 + 2 * 2);
  EXPECT_DOUBLE_EQ(m.pillWidth(0, 2), 186);  // plenty of room: the widest pill

  TabBarMetrics narrow{200, false, 0};
  EXPECT_EQ(narrow.room(), 0);
  EXPECT_EQ(narrow.pillWidth(0, 5), 36);
  EXPECT_TRUE(narrow.overflows(narrow.contentWidth(0, 5)));

  // The edited tab takes min(width - 112, 340) in place of its usual share.
  bool unpinned = false, pinned = true;
  double pill = m.pillWidth(1, 4);
  EXPECT_DOUBLE_EQ(m.contentWidth(1, 4, &unpinned) - m.contentWidth(1, 4), 340 - pill);
  EXPECT_DOUBLE_EQ(m.contentWidth(1, 4, &pinned) - m.contentWidth(1, 4), 340 - 30);
  TabBarMetrics small{400, false, 0};
  EXPECT_DOUBLE_EQ(small.editedWidth(), 288);

  EXPECT_DOUBLE_EQ(m.tabArea(50, true), 540 < m.room() ? 540 : m.room());
  EXPECT_DOUBLE_EQ(m.tabArea(50, false), 50);
  m.usesSpaces = false;
  EXPECT_DOUBLE_EQ(m.dragReserved(200), 100 + 200 + 32);
  EXPECT_DOUBLE_EQ(m.step(true, 1, 4), 32);
  EXPECT_DOUBLE_EQ(m.step(false, 1, 4), m.pillWidth(1, 4) + 2);
}

// The strip never drags the window within 140 points of its trailing edge: what the margin, the trailing
// group and the gap before it leave of that band is kept from the drag area.
TEST(TabBarMetrics, TheTrailingBandNeverDrags) {
  struct Case {
    double doors, kept;
  } cases[] = {{0, 140 - 12 - 116 - 2}, {100, 26}, {124, 2}, {126, 0}, {200, 0}};
  for (const auto& c : cases) {
    TabBarMetrics m;
    m.width = 1000;
    m.doors = c.doors;
    EXPECT_DOUBLE_EQ(m.keptBand(), c.kept) << c.doors;
  }
}
