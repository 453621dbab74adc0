/*
 * Turns a response and a damping fraction into the constants of a spring with unit mass, and
 * leaves the motion to springStep. While settled_ is true advance does nothing; setTarget wakes
 * the spring.
 */
#include "core/Spring.h"

#include "core/SpringStep.h"

#include <algorithm>
#include <cmath>

namespace tolva {

namespace {
constexpr double rest = 0.001;  // of the unit a control moves through (0 to 1)
}  // namespace

Spring::Spring(double response, double dampingFraction) {
  const double period = response > 0 ? response : 0.3;
  const double omega = 2 * M_PI / period;
  // A response of 0.30 gives omega of about 20.9 and stiffness 439; with fraction 0.86 the damping
  // is about 36.
  stiffness_ = omega * omega;
  damping_ = 2 * std::clamp(dampingFraction, 0.0, 4.0) * omega;
}

void Spring::setTarget(double target) {
  target_ = target;
  settled_ = std::abs(value_ - target_) < rest && std::abs(velocity_) < rest;
  if (settled_) value_ = target_;
}

void Spring::jump(double target) {
  value_ = target_ = target;
  velocity_ = 0;
  settled_ = true;
}

void Spring::advance(double seconds) {
  if (settled_ || !(seconds > 0)) return;
  springStep(value_, velocity_, target_, stiffness_, damping_, seconds);
  if (std::abs(value_ - target_) < rest && std::abs(velocity_) < rest * 10) {
    value_ = target_;
    velocity_ = 0;
    settled_ = true;
  }
}

}  // namespace tolva
