/*
 * Moves one number towards a target: ease and spring set up a motion, and advance carries it on.
 * Both kinds finish through jump, so the value lands exactly on the target with no speed left.
 */
#include "core/AnimatedValue.h"
#include "core/SpringStep.h"

#include <algorithm>
#include <cmath>

namespace tolva {

void AnimatedValue::jump(double target) {
  kind_ = Kind::resting;
  value_ = from_ = target_ = target;
  velocity_ = elapsed_ = duration_ = 0;
}

void AnimatedValue::ease(double target, double seconds, Easing curve) {
  if (!(seconds > 0) || target == value_) {
    jump(target);
    return;
  }
  kind_ = Kind::eased;
  from_ = value_;
  target_ = target;
  elapsed_ = 0;
  duration_ = seconds;
  curve_ = curve;
}

void AnimatedValue::spring(double target, Springy spring, double rest) {
  if (target == value_ && velocity_ == 0) {
    jump(target);
    return;
  }
  // For `quick`, a response of 0.30 gives omega of about 20.9, stiffness 439 and damping 36.
  const double omega = 2 * M_PI / (spring.response > 0 ? spring.response : 0.3);
  stiffness_ = omega * omega;
  damping_ = 2 * std::clamp(spring.damping, 0.0, 4.0) * omega;
  rest_ = rest > 0 ? rest : 0.05;
  kind_ = Kind::sprung;
  from_ = value_;
  target_ = target;
}

void AnimatedValue::advance(double seconds) {
  if (kind_ == Kind::resting || !(seconds > 0)) return;
  if (kind_ == Kind::eased) {
    elapsed_ += seconds;
    if (elapsed_ >= duration_) {
      jump(target_);
      return;
    }
    const double before = value_;
    value_ = from_ + (target_ - from_) * curve_.at(elapsed_ / duration_);
    // Kept up during an ease so that a spring started midway takes over its speed.
    velocity_ = (value_ - before) / seconds;
    return;
  }
  springStep(value_, velocity_, target_, stiffness_, damping_, seconds);
  // Nearness alone is not arrival: a spring can cross its target at full speed.
  if (std::abs(value_ - target_) < rest_ && std::abs(velocity_) < rest_ * 10) jump(target_);
}

}  // namespace tolva
