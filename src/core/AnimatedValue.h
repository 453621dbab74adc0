#pragma once

#include "core/Easing.h"

namespace tolva {

// One animated number: it jumps, eases over a fixed time, or follows a spring to its target, stepped by
// whoever owns the frames. A new goal mid-way starts from where the value stands (and, for a spring,
// with the speed it has), so an interrupted motion never jumps.
class AnimatedValue {
 public:
  enum class Kind { resting, eased, sprung };

  // A spring by its response (the period of the undamped swing, in seconds) and damping fraction.
  struct Springy {
    double response;
    double damping;
  };
  static constexpr Springy quick{0.30, 0.86};   // small controls, springing back
  static constexpr Springy gentle{0.34, 0.82};  // layout: the folded list, selection

  explicit AnimatedValue(double start = 0) : value_(start), from_(start), target_(start) {}

  double value() const { return value_; }
  double target() const { return target_; }
  double velocity() const { return velocity_; }
  bool moving() const { return kind_ != Kind::resting; }
  Kind kind() const { return kind_; }

  // Puts the value at the target at once, at rest.
  void jump(double target);
  // Eases from the value now to the target over this many seconds along the curve.
  void ease(double target, double seconds, Easing curve = Easing::out());
  // Follows the spring to the target, keeping the speed the value has. `rest` is the distance (in the
  // value's own unit) under which a slow value counts as arrived.
  void spring(double target, Springy spring, double rest = 0.05);
  // Advances the motion by this many seconds.
  void advance(double seconds);

 private:
  Kind kind_ = Kind::resting;
  double value_;
  double from_;
  double target_;
  double velocity_ = 0;
  double elapsed_ = 0;
  double duration_ = 0;
  Easing curve_ = Easing::out();
  double stiffness_ = 0, damping_ = 0, rest_ = 0.05;
};

}  // namespace tolva
