#include <gtest/gtest.h>

#include "browser/gestures/PullDiscMotion.h"
#include "core/Easing.h"

using namespace tolva;

namespace pull_disc_motion_test {

const double halfway = Easing::out().at(0.5);  // an ease-out is past half its way at half its time

PagePull::Pull pulled(bool back, double travel, bool going = false) { return PagePull::Pull{back, travel, false, going}; }

}  // namespace pull_disc_motion_test

using pull_disc_motion_test::halfway;
using pull_disc_motion_test::pulled;

// A pull's disc eases in over 0.16 s from 0.85 of its size and from clear, and eases out the same way when
// the pull ends; after that nothing is left to draw.
TEST(PullDiscMotion, ComesAndGoesWithAnEaseOut) {
  ASSERT_GT(halfway, 0.5);
  PullDiscMotion motion;
  motion.follow(pulled(true, 55), 10);
  const double rest = PagePull::discLook(pulled(true, 55), 0).scale;
  struct Moment {
    double at, opacity, scale;
  } coming[] = {
      {10, 0, rest * 0.85},
      {10.08, halfway, rest * (0.85 + 0.15 * halfway)},
      {10.16, 1, rest},
      {11, 1, rest},
  };
  for (const auto& m : coming) {
    auto discs = motion.at(m.at);
    ASSERT_EQ(discs.size(), 1u) << m.at;
    EXPECT_NEAR(discs[0].look.opacity, m.opacity, 1e-6) << m.at;
    EXPECT_NEAR(discs[0].look.scale, m.scale, 1e-6) << m.at;
  }
  EXPECT_FALSE(motion.moving());
  motion.follow(std::nullopt, 11);
  EXPECT_TRUE(motion.moving());
  auto leaving = motion.at(11.08);
  ASSERT_EQ(leaving.size(), 1u);
  EXPECT_NEAR(leaving[0].look.opacity, 1 - halfway, 1e-6);
  EXPECT_NEAR(leaving[0].look.scale, rest * (0.85 + 0.15 * (1 - halfway)), 1e-6);
  EXPECT_TRUE(motion.at(11.2).empty());
  EXPECT_FALSE(motion.moving());
}

// When the pull's navigation starts the disc takes 0.22 s, eased out, to grow to 1.08, move 12 further in
// and fade away.
TEST(PullDiscMotion, GoingEasesOutOverItsOwnTime) {
  PullDiscMotion motion;
  motion.follow(pulled(false, 120), 0);
  motion.at(1);
  motion.follow(pulled(false, 120, true), 1);
  const auto still = PagePull::discLook(pulled(false, 120), 0);
  const auto gone = PagePull::discLook(pulled(false, 120, true), 1);
  struct Moment {
    double at, g;
  } moments[] = {{1, 0}, {1.11, halfway}, {1.22, 1}};
  for (const auto& m : moments) {
    auto discs = motion.at(m.at);
    ASSERT_EQ(discs.size(), 1u) << m.at;
    EXPECT_NEAR(discs[0].look.scale, still.scale + (gone.scale - still.scale) * m.g, 1e-6) << m.at;
    EXPECT_NEAR(discs[0].look.offset, still.offset + (gone.offset - still.offset) * m.g, 1e-6) << m.at;
    EXPECT_NEAR(discs[0].look.opacity, 1 - m.g, 1e-6) << m.at;
  }
  motion.at(1.3);
  EXPECT_FALSE(motion.moving());
  motion.follow(std::nullopt, 1.5);
  EXPECT_TRUE(motion.at(1.7).empty());
}

// A pull that turns the other way brings a new disc in at the other edge while the old one eases out
// beside it, shrinking towards 0.85; the two cross over in the same 0.16 s.
TEST(PullDiscMotion, TurningCrossfadesTheOldDiscAndTheNew) {
  PullDiscMotion motion;
  motion.follow(pulled(true, 40), 0);
  motion.at(0.5);
  motion.follow(pulled(false, 20), 0.5);
  auto both = motion.at(0.58);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].pull.back);
  EXPECT_FALSE(both[1].pull.back);
  EXPECT_GT(both[0].look.offset, 0);
  EXPECT_LT(both[1].look.offset, 0);
  EXPECT_NEAR(both[0].look.opacity, 1 - halfway, 1e-6);
  EXPECT_NEAR(both[1].look.opacity, halfway, 1e-6);
  EXPECT_NEAR(both[0].look.scale, PagePull::discLook(pulled(true, 40), 0).scale * (0.85 + 0.15 * (1 - halfway)), 1e-6);
  // The new disc follows the pull while the old one keeps its last look.
  motion.follow(pulled(false, 30), 0.6);
  auto later = motion.at(0.6);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].pull.travel, 40);
  EXPECT_EQ(later[1].pull.travel, 30);
  auto settled = motion.at(0.7);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_FALSE(settled[0].pull.back);
  EXPECT_NEAR(settled[0].look.opacity, 1, 1e-6);
}
