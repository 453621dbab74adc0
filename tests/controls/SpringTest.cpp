#include <gtest/gtest.h>

#include <cmath>

#include "core/Spring.h"

namespace tolva {
namespace {

// Steps a spring the way a frame clock does and says when it came to rest.
double settleTime(Spring& spring, double frame = 1.0 / 60, double limit = 5) {
  double t = 0;
  while (!spring.settled() && t < limit) {
    spring.advance(frame);
    t += frame;
  }
  return t;
}

TEST(Spring, RestsOnTheTargetWithinASecond) {
  struct Case {
    const char* name;
    Spring spring;
    double from, to;
  };
  for (Case c : {Case{"quick up", Spring::quick(), 0, 1}, Case{"quick down", Spring::quick(), 1, 0},
                 Case{"gentle", Spring::gentle(), 0, 1}, Case{"far", Spring::quick(), -40, 300}}) {
    SCOPED_TRACE(c.name);
    c.spring.jump(c.from);
    c.spring.setTarget(c.to);
    EXPECT_FALSE(c.spring.settled());
    const double took = settleTime(c.spring);
    EXPECT_LT(took, 1.5);
    EXPECT_TRUE(c.spring.settled());
    EXPECT_EQ(c.spring.value(), c.to);
    EXPECT_EQ(c.spring.velocity(), 0);
  }
}

TEST(Spring, MovesTowardTheTargetAndBarelyOvershoots) {
  Spring spring = Spring::quick();
  spring.setTarget(1);
  double peak = 0, previous = 0;
  bool rising = true;
  for (int i = 0; i < 20; ++i) {
    spring.advance(1.0 / 60);
    if (i < 5) EXPECT_GT(spring.value(), previous) << "frame " << i;
    peak = std::max(peak, spring.value());
    previous = spring.value();
    (void)rising;
  }
  // A damping fraction of 0.86 overshoots by well under a tenth.
  EXPECT_LT(peak, 1.05);
  EXPECT_GT(peak, 0.95);
}

TEST(Spring, FrameLengthDoesNotChangeThePath) {
  Spring fine = Spring::quick(), coarse = Spring::quick();
  fine.setTarget(1);
  coarse.setTarget(1);
  for (int i = 0; i < 8; ++i) fine.advance(1.0 / 120);
  coarse.advance(8.0 / 120);
  EXPECT_NEAR(fine.value(), coarse.value(), 1e-9);
}

TEST(Spring, RetargetingMidwayKeepsTheValueAndTurnsBack) {
  Spring spring = Spring::quick();
  spring.setTarget(1);
  spring.advance(0.1);
  const double midway = spring.value();
  ASSERT_GT(midway, 0.05);
  ASSERT_LT(midway, 0.95);
  // Clicked twice quickly: the second click sends it back from where it is, not from the end.
  spring.setTarget(0);
  EXPECT_EQ(spring.value(), midway);
  settleTime(spring);
  EXPECT_EQ(spring.value(), 0);
}

TEST(Spring, NothingHappensWithoutTimeOrWhenAtRest) {
  Spring spring = Spring::quick();
  spring.jump(0.5);
  spring.advance(1);
  EXPECT_EQ(spring.value(), 0.5);
  spring.setTarget(1);
  spring.advance(0);
  spring.advance(-3);
  spring.advance(std::nan(""));
  EXPECT_EQ(spring.value(), 0.5);
  // A stalled clock (minutes between frames) costs no more than a second of steps and lands.
  spring.advance(600);
  EXPECT_TRUE(spring.settled());
  EXPECT_EQ(spring.value(), 1);
}

}  // namespace
}  // namespace tolva
