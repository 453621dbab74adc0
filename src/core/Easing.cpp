#include "core/Easing.h"

#include <algorithm>
#include <cmath>

namespace tolva {

namespace {
double bezier(double a, double b, double s) {
  const double u = 1 - s;
  return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}
double slope(double a, double b, double s) {
  const double u = 1 - s;
  return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}
}  // namespace

double Easing::at(double t) const {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  // Find the curve parameter whose x is t: Newton's steps, then halving where the slope is too flat.
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double dx = bezier(x1, x2, s) - t;
    if (std::abs(dx) < 1e-7) return bezier(y1, y2, s);
    const double d = slope(x1, x2, s);
    if (std::abs(d) < 1e-6) break;
    s = std::clamp(s - dx / d, 0.0, 1.0);
  }
  double lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 60; ++i) {
    const double x = bezier(x1, x2, s);
    if (std::abs(x - t) < 1e-7) break;
    (x < t ? lo : hi) = s;
    s = (lo + hi) / 2;
  }
  return bezier(y1, y2, s);
}

}  // namespace tolva
