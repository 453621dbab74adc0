#pragma once
#include <optional>

namespace tolva {

// The floating panel's pointer gestures that need memory between events: the pinch that resizes in
// steps, the trackpad flick that throws at most once per gesture, and the wheel flick with its pause.
class FloatGestures {
 public:
  struct Toss {
    double x = 0, y = 0;  // y positive upwards
    bool operator==(const Toss&) const = default;
  };
  static constexpr double pinchStep = 0.02;
  static constexpr double throwAt = 120;      // a trackpad flick this long throws at once
  static constexpr double throwAtEnd = 20;    // a shorter one throws when it ends, if this long
  static constexpr double wheelPause = 0.4;   // seconds between wheel throws

  // A pinch event's magnification; a resize factor for the current width once the sum passes a step.
  std::optional<double> pinch(double magnification, bool began);
  // A trackpad scroll in a gesture: the toss once, when it is due.
  std::optional<Toss> flick(double x, double y, bool began, bool ended);
  // A wheel notch without phases at `now` seconds: a toss unless one came less than the pause ago.
  std::optional<Toss> wheel(double x, double y, double now);

 private:
  double pinching_ = 0;
  Toss swipe_;
  bool flicked_ = false;
  std::optional<double> lastWheel_;
};

}  // namespace tolva
