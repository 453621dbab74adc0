/*
 * Updates the velocity first and moves the value with the new velocity (semi-implicit Euler); a
 * frame of 1/60 s takes about eight steps.
 */
#include "core/SpringStep.h"

#include <algorithm>

namespace tolva {

void springStep(double& value, double& velocity, double target, double stiffness, double damping, double seconds) {
  constexpr double step = 1.0 / 480;
  double left = std::min(seconds, 1.0);
  while (left > 0) {
    const double dt = std::min(step, left);
    left -= dt;
    const double force = -stiffness * (value - target) - damping * velocity;
    velocity += force * dt;
    value += velocity * dt;
  }
}

}  // namespace tolva
