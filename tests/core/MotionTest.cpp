#include <gtest/gtest.h>

#include <cmath>

#include "core/GlowPulse.h"
#include "core/Easing.h"
#include "core/AnimatedValue.h"

using namespace tolva;

// The curves at given times: the platform's ease-out and ease-in-out Bézier curves.
TEST(Easing, CurvesAtGivenTimes) {
  struct Case {
    Easing curve;
    double t, eased;
  } cases[] = {
      {Easing::out(), 0, 0},        {Easing::out(), 1, 1},         {Easing::out(), 0.25, 0.3781},
      {Easing::out(), 0.5, 0.6846}, {Easing::out(), 0.75, 0.9065}, {Easing::inOut(), 0.5, 0.5},
      {Easing::inOut(), 0.25, 0.1291}, {Easing::inOut(), 0.75, 0.8709}, {Easing::linear(), 0.3, 0.3},
      {Easing::out(), -1, 0},       {Easing::out(), 2, 1},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.curve.at(c.t), c.eased, 0.002) << c.t;
}

TEST(Easing, NeverTurnsBack) {
  for (Easing curve : {Easing::out(), Easing::inOut()}) {
    double last = 0;
    for (int i = 1; i <= 200; ++i) {
      const double v = curve.at(i / 200.0);
      EXPECT_GE(v, last);
      last = v;
    }
  }
}

// An eased glide: where it stands at given times, its end state, and an interruption mid-way that starts
// the new ease from where the value stood.
TEST(AnimatedValue, EasesOverItsTimeAndRestartsFromWhereItStands) {
  AnimatedValue g(0);
  g.ease(-240, 0.22);
  EXPECT_TRUE(g.moving());
  struct Step {
    double advance, value;
  } steps[] = {{0.055, -240 * 0.3781}, {0.055, -240 * 0.6846}, {0.055, -240 * 0.9065}};
  for (const auto& s : steps) {
    g.advance(s.advance);
    EXPECT_NEAR(g.value(), s.value, 0.6);
  }
  g.advance(0.06);
  EXPECT_EQ(g.value(), -240);
  EXPECT_FALSE(g.moving());

  AnimatedValue h(0);
  h.ease(100, 0.2);
  h.advance(0.1);
  const double mid = h.value();
  h.ease(0, 0.2);  // turned round half-way
  EXPECT_EQ(h.value(), mid);
  h.advance(0.01);
  EXPECT_LT(h.value(), mid);
  EXPECT_GT(h.value(), 0);
  h.advance(1);
  EXPECT_EQ(h.value(), 0);
}

TEST(AnimatedValue, JumpsAndZeroTimesLandAtOnce) {
  AnimatedValue g(5);
  g.ease(5, 0.2);
  EXPECT_FALSE(g.moving());
  g.ease(9, 0);
  EXPECT_EQ(g.value(), 9);
  EXPECT_FALSE(g.moving());
  g.spring(9, AnimatedValue::quick);
  EXPECT_FALSE(g.moving());
  g.jump(-3);
  EXPECT_EQ(g.value(), -3);
  EXPECT_EQ(g.target(), -3);
}

// Springs: the layout spring overshoots a little and settles within about half a second; the quick one
// barely overshoots; an interruption keeps the speed.
TEST(AnimatedValue, SpringsSettleWithTheirOvershoot) {
  struct Case {
    AnimatedValue::Springy spring;
    double maxOvershoot, settleBy;
  } cases[] = {{AnimatedValue::gentle, 0.015, 0.8}, {AnimatedValue::quick, 0.008, 0.7}};
  for (const auto& c : cases) {
    AnimatedValue g(0);
    g.spring(1, c.spring, 0.001);
    double peak = 0, t = 0;
    while (g.moving() && t < 2) {
      g.advance(1.0 / 60);
      t += 1.0 / 60;
      peak = std::max(peak, g.value());
    }
    EXPECT_FALSE(g.moving());
    EXPECT_EQ(g.value(), 1);
    EXPECT_LE(peak - 1, c.maxOvershoot);
    EXPECT_LT(t, c.settleBy);
    EXPECT_GT(t, 0.2);
  }
  // Halfway out the value turns back with its speed: it keeps going the old way for a moment.
  AnimatedValue g(0);
  g.spring(1, AnimatedValue::gentle, 0.001);
  for (int i = 0; i < 6; ++i) g.advance(1.0 / 60);
  const double at = g.value();
  ASSERT_GT(g.velocity(), 0);
  g.spring(0, AnimatedValue::gentle, 0.001);
  EXPECT_EQ(g.value(), at);
  EXPECT_GT(g.velocity(), 0);
  g.advance(0.002);
  EXPECT_GT(g.value(), at);
  for (int i = 0; i < 120; ++i) g.advance(1.0 / 60);
  EXPECT_EQ(g.value(), 0);
}

// The glow breathes in over 2.6 s and out over 2.6 s, eased at the turns, without end.
TEST(GlowPulse, PosesAtGivenTimes) {
  struct Case {
    double t, scale, opacity;
  } cases[] = {
      {0, 0.97, 0.65},   {1.3, 1.0, 0.825}, {2.6, 1.03, 1.0},     {3.9, 1.0, 0.825},
      {5.2, 0.97, 0.65}, {7.8, 1.03, 1.0},  {-1, 0.97, 0.65},
      {0.65, 0.97 + 0.06 * 0.1291, 0.65 + 0.35 * 0.1291},
  };
  for (const auto& c : cases) {
    const GlowPulse b = GlowPulse::at(c.t);
    EXPECT_NEAR(b.scale, c.scale, 0.0005) << c.t;
    EXPECT_NEAR(b.opacity, c.opacity, 0.001) << c.t;
  }
  EXPECT_TRUE(GlowPulse::growing(1));
  EXPECT_FALSE(GlowPulse::growing(3));
  EXPECT_TRUE(GlowPulse::growing(5.3));
  // Within each half the pose moves one way only.
  double last = 0;
  for (int i = 0; i <= 260; ++i) {
    const double s = GlowPulse::at(i / 100.0).scale;
    EXPECT_GE(s, last);
    last = s;
  }
}
