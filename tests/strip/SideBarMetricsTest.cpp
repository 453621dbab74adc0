#include <gtest/gtest.h>

#include "strip/SideBarMetrics.h"

using namespace tolva;

TEST(SideBarMetrics, ColumnsTilesAndContentHeight) {
  struct Case {
    double width;
    int pinned, tabs;
    int columns;
    double tileW, tileH, content;
  };
  const Case cases[] = {
      {232, 0, 3, 3, 68, 34, 52 + 90 + 28 + 8},           // no grid, no gap under it
      {232, 2, 7, 3, 68, 34, 52 + 34 + 10 + 150 + 28 + 8},  // one row of three
      {232, 6, 6, 3, 68, 34, 52 + 72 + 10 + 0 + 28 + 8},    // two rows of three
      {232, 7, 7, 4, (232 - 20 - 12) / 4.0, 34, 52 + 72 + 10 + 28 + 8},
      {232, 10, 10, 5, (232 - 20 - 16) / 5.0, 34, 52 + 72 + 10 + 28 + 8},
      {176, 20, 20, 10, 20, 20, 52 + 44 + 10 + 28 + 8},  // tiles stop shrinking at 20
  };
  for (const auto& c : cases) {
    SideBarMetrics m{c.width};
    SCOPED_TRACE(testing::Message() << c.width << " wide, " << c.pinned << " pinned");
    EXPECT_EQ(SideBarMetrics::columns(c.pinned), c.columns);
    EXPECT_DOUBLE_EQ(m.tileWidth(c.pinned), c.tileW);
    EXPECT_DOUBLE_EQ(m.tileHeight(c.pinned), c.tileH);
    EXPECT_DOUBLE_EQ(m.contentHeight(c.pinned, c.tabs), c.content);
  }
  // A single pin still spans all three columns; 20 pins at 176 overflow the sidebar.
  SideBarMetrics m{232};
  EXPECT_DOUBLE_EQ(m.gridSize(1).first, 68 * 3 + 8);
  EXPECT_DOUBLE_EQ(SideBarMetrics{176}.gridSize(20).first, 236);
  EXPECT_EQ(m.cell(5, 4), (std::pair<double, double>{72, 38}));
}

TEST(SideBarMetrics, PinDragRounding) {
  // Cells of 68 × 34 with gaps of 4: steps of 72 across and 38 down, three columns.
  struct Case {
    double dx, dy;
    int shift;
  };
  const Case cases[] = {
      {35.9, 0, 0},  {36, 0, 1},   {-36, 0, -1},  {-35.9, 0, 0}, {108, 0, 2},  // halves away from zero
      {0, 19, 3},    {0, -19, -3}, {36, 19, 4},   {-36, -19, -4}, {0, 18.9, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SideBarMetrics::pinShift(3, 72, 38, c.dx, c.dy), c.shift) << c.dx << ", " << c.dy;
  EXPECT_EQ(SideBarMetrics::pinTarget(2, 5, 4), 3);   // past the last slot stays in it
  EXPECT_EQ(SideBarMetrics::pinTarget(1, -4, 4), 0);
  EXPECT_EQ(SideBarMetrics::pinTarget(0, 1, 0), 0);
  auto offset = SideBarMetrics::pinOffset(1, 0, 3, 72, 38, 40, 0);
  EXPECT_DOUBLE_EQ(offset.first, 40 - 72);
}

TEST(SideBarMetrics, EdgeStaysInRange) {
  EXPECT_EQ(SideBarMetrics::edgeWidth(232, -100), 176);
  EXPECT_EQ(SideBarMetrics::edgeWidth(232, 300), 440);
  EXPECT_EQ(SideBarMetrics::edgeWidth(232, 10), 242);
}
