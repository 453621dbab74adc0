#pragma once

namespace tolva {

// The slow breathing of the glow behind the address capsule: it grows from 97 % to 103 % of the
// capsule's size while brightening from 65 % to full, over 2.6 s, then shrinks back over 2.6 s, without
// end, eased in and out at each turn.
struct GlowPulse {
  static constexpr double half = 2.6;  // seconds one way
  static constexpr double smallest = 0.97, largest = 1.03;
  static constexpr double faintest = 0.65, brightest = 1.0;
  static constexpr double radius = 26;       // of the shadow and of the glow's corners
  static constexpr double shadowOpacity = 0.07;

  double scale = smallest;
  double opacity = faintest;

  // The pose this many seconds after the breathing (re)started.
  static GlowPulse at(double seconds);
  // Whether the breath is drawing in (growing) at that moment.
  static bool growing(double seconds);
};

}  // namespace tolva
