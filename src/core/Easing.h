#pragma once

namespace tolva {

// The timing curves of the interface's eased motions, as cubic Bézier curves through (0,0) and (1,1):
// progress in, eased progress out, both 0…1.
struct Easing {
  double x1, y1, x2, y2;

  static constexpr Easing out() { return {0.0, 0.0, 0.58, 1.0}; }
  static constexpr Easing inOut() { return {0.42, 0.0, 0.58, 1.0}; }
  static constexpr Easing linear() { return {0.0, 0.0, 1.0, 1.0}; }

  // The eased progress at time fraction t (clamped to 0…1).
  double at(double t) const;
};

}  // namespace tolva
