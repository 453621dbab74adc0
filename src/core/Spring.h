#pragma once

namespace tolva {

// A damped spring pulling a value toward its target, stepped by the caller's clock (a widget's frame
// clock). Response is the period of the undamped swing in seconds; a damping fraction below 1 lets it
// overshoot a little, 1 never does.
class Spring {
 public:
  Spring(double response, double dampingFraction);
  // The shared quick spring of the controls (knobs, highlights).
  static Spring quick() { return Spring(0.30, 0.86); }
  // The slower spring of layout changes.
  static Spring gentle() { return Spring(0.34, 0.82); }

  double value() const { return value_; }
  double target() const { return target_; }
  double velocity() const { return velocity_; }
  // Moves the goal; the value travels there on the next steps, keeping its speed.
  void setTarget(double target);
  // Puts the value at the target at once, at rest.
  void jump(double target);
  // Advances the motion by this many seconds (any length: it is cut into short steps). Once close enough
  // and slow enough, the value snaps to the target and rests.
  void advance(double seconds);
  bool settled() const { return settled_; }

 private:
  double stiffness_;
  double damping_;
  double value_ = 0;
  double target_ = 0;
  double velocity_ = 0;
  bool settled_ = true;
};

}  // namespace tolva
