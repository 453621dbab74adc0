#include <gtest/gtest.h>

#include "strip/RowMotion.h"

using tolva::RowMotion;

namespace {

// Four unpinned pills 100 wide, 2 apart: slots at 0, 102, 204, 306.
const int itemA = 0, itemB = 0, itemC = 0, itemD = 0;
const RowMotion::Key pillA = &itemA, pillB = &itemB, pillC = &itemC, pillD = &itemD;

std::vector<RowMotion::Slot> row(std::initializer_list<RowMotion::Key> keys) {
  std::vector<RowMotion::Slot> slots;
  double x = 0;
  for (auto key : keys) {
    slots.push_back({key, x, 100});
    x += 102;
  }
  return slots;
}

void settle(RowMotion& motion) {
  for (int i = 0; i < 300 && motion.moving(); ++i) motion.advance(1.0 / 60);
}

}  // namespace

// The carried pill stays under the pointer whatever slot the list gives it: carried 52 from the third
// slot it moves to the fourth and is drawn 52 − 102 = −50 from it.
TEST(RowMotion, TheCarriedPillStaysUnderThePointer) {
  RowMotion motion;
  motion.laidOut(row({pillA, pillB, pillC, pillD}), true);
  motion.carry(pillC, 50);
  EXPECT_DOUBLE_EQ(motion.offset(pillC), 50);
  EXPECT_DOUBLE_EQ(motion.lift(pillC), 1);
  motion.carry(pillC, 52);
  motion.laidOut(row({pillA, pillB, pillD, pillC}), true);
  EXPECT_DOUBLE_EQ(motion.offset(pillC), -50);
  // Its neighbour slides from where it was drawn to the slot it was given.
  EXPECT_DOUBLE_EQ(motion.offset(pillD), 102);
  motion.advance(0.05);
  EXPECT_GT(motion.offset(pillD), 0);
  EXPECT_LT(motion.offset(pillD), 102);
  EXPECT_DOUBLE_EQ(motion.offset(pillC), -50);  // the pointer, not a spring, moves the carried one
  settle(motion);
  EXPECT_NEAR(motion.offset(pillD), 0, 0.2);
  // Dropped, it springs into its slot and comes down.
  motion.drop(pillC, true);
  EXPECT_FALSE(motion.carried());
  motion.advance(0.05);
  EXPECT_LT(motion.offset(pillC), 0);
  EXPECT_GT(motion.offset(pillC), -50);
  settle(motion);
  EXPECT_DOUBLE_EQ(motion.offset(pillC), 0);
  EXPECT_DOUBLE_EQ(motion.lift(pillC), 0);
}

// pillA row that only changes width (a resized window) moves at once; so does everything without animations.
TEST(RowMotion, OnlyAChangeOfOrderSlides) {
  RowMotion motion;
  motion.laidOut(row({pillA, pillB, pillC}), true);
  motion.laidOut({{pillA, 0, 80}, {pillB, 82, 80}, {pillC, 164, 80}}, true);
  EXPECT_FALSE(motion.moving());
  EXPECT_DOUBLE_EQ(motion.offset(pillC), 0);
  motion.laidOut({{pillB, 0, 80}, {pillA, 82, 80}, {pillC, 164, 80}}, false);
  EXPECT_FALSE(motion.moving());
  EXPECT_DOUBLE_EQ(motion.offset(pillA), 0);
  // pillA closed tab's neighbours slide into its room.
  motion.laidOut({{pillB, 0, 80}, {pillC, 82, 80}}, true);
  EXPECT_DOUBLE_EQ(motion.offset(pillC), 0);  // same order of those that stay: no slide
}

// The highlight slides from the pill it leaves to the one selected, and then sits on that pill.
TEST(RowMotion, TheHighlightSlidesToTheSelectedPill) {
  RowMotion motion;
  motion.laidOut(row({pillA, pillB, pillC}), true);
  motion.select(pillA, true);
  ASSERT_TRUE(motion.highlight());
  EXPECT_DOUBLE_EQ(motion.highlight()->x, 0);  // the first selection is in place at once
  motion.select(pillC, true);
  EXPECT_DOUBLE_EQ(motion.highlight()->x, 0);
  double last = 0;
  bool between = false;
  for (int i = 0; i < 300 && motion.moving(); ++i) {
    motion.advance(1.0 / 60);
    const double x = motion.highlight()->x;
    between = between || (x > 0 && x < 204);
    last = x;
  }
  EXPECT_TRUE(between);
  EXPECT_DOUBLE_EQ(last, 204);
  EXPECT_DOUBLE_EQ(motion.highlight()->width, 100);
  // Without animations it is there at once; with no pill selected there is none.
  motion.select(pillB, false);
  EXPECT_DOUBLE_EQ(motion.highlight()->x, 102);
  motion.select(nullptr, true);
  EXPECT_FALSE(motion.highlight());
}
