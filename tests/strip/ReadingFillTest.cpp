#include <gtest/gtest.h>

#include "strip/ReadingFill.h"

using tolva::ReadingFill;

TEST(ReadingFill, EasesOutToTheNewFractionInItsTime) {
  EXPECT_DOUBLE_EQ(ReadingFill::easeOut(0, 1, 0, 0.15), 0);
  EXPECT_DOUBLE_EQ(ReadingFill::easeOut(0, 1, 0.15, 0.15), 1);
  EXPECT_DOUBLE_EQ(ReadingFill::easeOut(0, 1, 5, 0.15), 1);
  // Fast at first, slow at the end: past the middle of the way at a third of the time.
  EXPECT_GT(ReadingFill::easeOut(0, 1, 0.05, 0.15), 0.5);
  EXPECT_LT(ReadingFill::easeOut(0, 1, 0.05, 0.15), 1);
  // Backwards as well, and never past the target.
  const double back = ReadingFill::easeOut(0.8, 0.2, 0.1, 0.15);
  EXPECT_LT(back, 0.8);
  EXPECT_GT(back, 0.2);
  EXPECT_DOUBLE_EQ(ReadingFill::easeOut(0.3, 0.7, 1, 0), 0.7);
}
