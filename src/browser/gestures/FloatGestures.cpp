/*
 * Turns streams of pinch, scroll and wheel events into single resize factors and throws, with
 * separate memory for each kind of gesture.
 */
#include "browser/gestures/FloatGestures.h"

#include <cmath>

namespace tolva {

std::optional<double> FloatGestures::pinch(double magnification, bool began) {
  if (began) pinching_ = 0;
  pinching_ += magnification;
  if (std::abs(pinching_) <= pinchStep) return std::nullopt;
  // Two events of 0.012 add up to 0.024 and give 1.024; the sum then restarts, so each factor
  // applies to the width already reached.
  const double factor = 1 + pinching_;
  pinching_ = 0;
  return factor;
}

std::optional<FloatGestures::Toss> FloatGestures::flick(double x, double y, bool began, bool ended) {
  if (began) {
    swipe_ = {};
    flicked_ = false;
  }
  swipe_.x += x;
  swipe_.y += y;
  const double d = std::hypot(swipe_.x, swipe_.y);
  std::optional<Toss> toss;
  // flicked_ holds back further throws until the gesture ends or a new one begins.
  if (!flicked_ && (d > throwAt || (ended && d > throwAtEnd))) {
    flicked_ = true;
    toss = swipe_;
  }
  if (ended) {
    swipe_ = {};
    flicked_ = false;
  }
  return toss;
}

std::optional<FloatGestures::Toss> FloatGestures::wheel(double x, double y, double now) {
  if (x == 0 && y == 0) return std::nullopt;
  if (lastWheel_ && now - *lastWheel_ <= wheelPause) return std::nullopt;
  lastWheel_ = now;
  return Toss{x, y};
}

}  // namespace tolva
