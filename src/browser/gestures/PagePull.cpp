#include "browser/gestures/PagePull.h"

#include <algorithm>
#include <cmath>

namespace tolva {

void PagePull::handle(const Event& e) {
  if (e.momentum) return;  // after the fingers lift nothing moves or ends the pull
  if (!e.precise) {
    // A wheel has no phases: a burst of sideways notches is one gesture, ended by a short quiet.
    if (e.dx == 0 || std::fabs(e.dy) >= std::fabs(e.dx)) return;
    if (!burst_.pending()) begin();
    burst_ = clock_.after(burstGap, [this] { release(); });
    double step = e.dx > 0 ? notchTravel : -notchTravel;
    if (!spent_) track(step, 0);
    return;
  }
  switch (e.phase) {
    case Phase::began: begin(); [[fallthrough]];
    case Phase::changed:
      if (!spent_) track(e.dx, e.dy);
      break;
    case Phase::ended: release(); break;
    case Phase::cancelled:
      spent_ = true;
      hide();
      break;
    case Phase::other: break;
  }
}

void PagePull::begin() {
  sideways_ = gatheredX_ = gatheredY_ = 0;
  axis_ = Axis::none;
  free_.reset();
  asked_.reset();
  spent_ = false;
  armed_ = false;
  // A new gesture ends the display of a pull that is still going.
  if (reset_.pending()) {
    reset_.cancel();
    hide();
  }
  burst_.cancel();
}

void PagePull::track(double dx, double dy) {
  if (axis_ != Axis::none) {
    sideways_ += dx;
    update();
    return;
  }
  gatheredX_ += std::fabs(dx);
  gatheredY_ += std::fabs(dy);
  sideways_ += dx;
  if (gatheredX_ + gatheredY_ <= decideTravel) return;
  if (acrossRatio * gatheredY_ < gatheredX_) {
    axis_ = Axis::across;
    back_ = sideways_ > 0;
    if (host_.canGo(back_)) {
      asked_ = clock_.now();
      update();
    } else {
      spent_ = true;
    }
  } else {
    axis_ = Axis::down;
    spent_ = true;
  }
}

void PagePull::update() {
  if (!free_ && asked_ && clock_.now() - *asked_ > claimSeconds) free_ = true;
  if (free_ != true || spent_) return;
  double travel = std::max(0.0, back_ ? sideways_ : -sideways_);
  if (travel >= decideTravel) {
    armed_ = travel >= armTravel;
    show(Pull{back_, travel, armed_, false});
  } else if (shown_) {
    hide();
  }
}

void PagePull::release() {
  burst_.cancel();
  if (spent_) {
    hide();
    return;
  }
  update();  // a page that has not claimed the gesture by now leaves it to us
  spent_ = true;
  double travel = std::max(0.0, back_ ? sideways_ : -sideways_);
  bool flick = free_ == true && asked_ && travel >= flickTravel && clock_.now() - *asked_ <= flickSeconds;
  if (free_ == true && (armed_ || flick)) {
    show(Pull{back_, travel, true, true});
    host_.go(back_);
    reset_ = clock_.after(goingSeconds, [this] { hide(); });
    return;
  }
  hide();
}

void PagePull::answer(bool free) {
  if (axis_ == Axis::down || spent_) return;
  if (free) {
    if (!free_) {
      free_ = true;
      update();
    }
    return;
  }
  free_ = false;
  spent_ = true;
  hide();
}

void PagePull::hide() {
  if (!shown_) return;
  shown_.reset();
  host_.show(std::nullopt);
}

void PagePull::show(const Pull& pull) {
  shown_ = pull;
  host_.show(pull);
}

PagePull::DiscLook PagePull::discLook(const Pull& pull, double going) {
  const double travel = std::max(0.0, pull.travel);
  const double g = std::clamp(going, 0.0, 1.0);
  DiscLook look;
  look.progress = std::min(travel / discTravel, 1.0);
  look.scale = (0.86 + 0.14 * look.progress) * (1 - g) + 1.08 * g;
  look.opacity = 1 - g;
  look.arrowOpacity = 0.4 + 0.6 * look.progress;
  const double in = 30 * (1 - std::exp(-travel / discTravel)) + 10 + 12 * g;
  look.offset = pull.back ? in : -in;
  return look;
}

}  // namespace tolva
