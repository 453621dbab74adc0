#include <gtest/gtest.h>

#include <cmath>

#include "controls/Spinner.h"

using tolva::Spinner;

// The busy ring turns smoothly: at every frame it stands a little further on, a whole turn every 0.85 s,
// clockwise and without going back; it does not hop from one twelfth of a turn to the next.
TEST(SpinnerTurn, TurnsOnceEvery085SecondsWithoutSteps) {
  struct Case {
    double seconds, turn;
  };
  const Case cases[] = {{0, 0}, {0.2125, 0.25}, {0.425, 0.5}, {0.6375, 0.75}, {0.85, 0}, {1.275, 0.5}, {-1, 0}};
  for (const auto& c : cases) EXPECT_NEAR(Spinner::turnAfter(c.seconds), c.turn, 1e-9) << c.seconds;

  // Frame by frame at 60 a second for nearly two turns: it moves on at every frame, by the same small step,
  // except where a turn completes.
  double before = Spinner::turnAfter(0);
  int wraps = 0;
  for (int frame = 1; frame <= 100; ++frame) {
    const double now = Spinner::turnAfter(frame / 60.0);
    if (now < before) {
      ++wraps;
      EXPECT_NEAR(now + 1 - before, 1 / (60 * Spinner::period), 1e-9) << frame;
    } else {
      EXPECT_NEAR(now - before, 1 / (60 * Spinner::period), 1e-9) << frame;
    }
    before = now;
  }
  EXPECT_EQ(wraps, 1);
}
