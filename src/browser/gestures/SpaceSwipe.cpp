#include "browser/gestures/SpaceSwipe.h"

namespace tolva {

bool SpaceSwipe::handle(const Event& e) {
  if (!host_ || !host_->usesSpaces() || host_->tabListHidden()) return false;
  double now = clock_.now();
  if (!e.precise) {
    if (host_->sidebar() || e.dy == 0 || !e.overTabs) return false;
    if (now - notched_ <= burstGap) {
      notched_ = now;
      return true;
    }
    bool rested = now > resting_;
    notched_ = now;
    if (rested) {
      int p = host_->currentPosition();
      int target = e.dy < 0 ? p + 1 : p - 1;
      if (target >= 0 && target <= host_->spaceCount()) commit(target, p);
    }
    return true;
  }
  if (e.momentum) return gliding_;
  switch (e.phase) {
    case Phase::began:
      gliding_ = false;
      ignoring_ = false;
      if (!e.overTabs) {
        tracking_ = false;
        return false;
      }
      begin();
      return ignoring_ ? true : track(e.dx, e.dy);
    case Phase::changed:
      if (ignoring_) return true;
      return tracking_ ? track(e.dx, e.dy) : false;
    case Phase::ended:
    case Phase::cancelled: {
      if (ignoring_) {
        ignoring_ = false;
        gliding_ = true;
        return true;
      }
      if (!tracking_) return false;
      bool across = axis_ == Axis::across;
      end(e.phase == Phase::cancelled);
      gliding_ = across;
      return across;
    }
    default:
      return false;
  }
}

void SpaceSwipe::begin() {
  axis_ = Axis::undecided;
  acrossTravel_ = alongTravel_ = 0;
  ignoring_ = clock_.now() <= resting_;
  tracking_ = !ignoring_;
}

bool SpaceSwipe::track(double dx, double dy) {
  if (!tracking_ || !host_) return false;
  bool side = host_->sidebar();
  acrossTravel_ += side ? dx : dy;
  alongTravel_ += side ? dy : dx;
  if (axis_ == Axis::undecided) {
    if (std::fabs(acrossTravel_) + std::fabs(alongTravel_) <= decideTravel) return false;
    axis_ = 1.5 * std::fabs(alongTravel_) < std::fabs(acrossTravel_) ? Axis::across : Axis::along;
  }
  if (axis_ != Axis::across) return false;
  host_->setOffset(rubberBand(acrossTravel_), Host::Slide::now);
  return true;
}

double SpaceSwipe::rubberBand(double x) const {
  int p = host_->currentPosition();
  if ((x > 0 && p == 0) || (x < 0 && p == host_->spaceCount())) return 0.25 * x;
  return x;
}

void SpaceSwipe::end(bool cancelled) {
  if (!host_) {
    tracking_ = false;
    return;
  }
  if (axis_ == Axis::across) {
    double x = acrossTravel_;
    int p = host_->currentPosition();
    int target = x < 0 ? p + 1 : p - 1;
    double threshold = host_->sidebar() ? sidebarThreshold : stripThreshold;
    if (!cancelled && std::fabs(x) >= threshold && target >= 0 && target <= host_->spaceCount())
      commit(target, p);
    else
      host_->setOffset(0, Host::Slide::back);
  }
  tracking_ = false;
}

bool SpaceSwipe::scroll(double delta) {
  if (!host_) return false;
  return host_->sidebar() ? track(delta, 0) : track(0, delta);
}

void SpaceSwipe::commit(int to, int from) {
  if (!host_) return;
  double w = host_->sidebar() ? host_->sideWidth() : stripBand;
  host_->setStep(to > from ? 1 : -1);
  resting_ = clock_.now() + restSeconds;
  host_->setOffset(to > from ? -w : w, Host::Slide::commit);
  committing_ = clock_.after(commitSeconds, [this, to] {
    if (!host_) return;
    host_->finishAt(to);
    host_->setOffset(0, Host::Slide::now);
  });
}

}  // namespace tolva
