#include "browser/gestures/PullDiscMotion.h"

#include <algorithm>

namespace tolva {

PullDiscMotion::Disc* PullDiscMotion::current() {
  if (discs_.empty() || discs_.back().leaving) return nullptr;
  return &discs_.back();
}

void PullDiscMotion::advance(double now) {
  if (last_ && now > *last_) {
    const double step = now - *last_;
    for (auto& disc : discs_) {
      disc.present.advance(step);
      disc.going.advance(step);
    }
  }
  if (!last_ || now > *last_) last_ = now;
  // A disc that has eased all the way out is gone.
  std::erase_if(discs_, [](const Disc& d) { return d.leaving && !d.present.moving() && d.present.value() <= 0; });
}

void PullDiscMotion::follow(const std::optional<PagePull::Pull>& pull, double now) {
  advance(now);
  Disc* shown = current();
  if (!pull) {
    if (shown) {
      shown->leaving = true;
      shown->present.ease(0, comeSeconds);
    }
    return;
  }
  if (shown && shown->pull.back != pull->back) {
    // The other way is another disc: the old one eases out while the new one comes in.
    shown->leaving = true;
    shown->present.ease(0, comeSeconds);
    shown = nullptr;
  }
  if (!shown) {
    discs_.emplace_back();
    shown = &discs_.back();
    shown->present.ease(1, comeSeconds);
    if (pull->going) shown->going.jump(1);
  } else if (pull->going != shown->pull.going) {
    shown->going.ease(pull->going ? 1 : 0, goingSeconds);
  }
  shown->pull = *pull;
}

std::vector<PullDiscMotion::Drawn> PullDiscMotion::at(double now) {
  advance(now);
  std::vector<Drawn> out;
  out.reserve(discs_.size());
  for (const auto& disc : discs_) {
    auto look = PagePull::discLook(disc.pull, disc.going.value());
    const double present = std::clamp(disc.present.value(), 0.0, 1.0);
    look.scale *= enterScale + (1 - enterScale) * present;
    look.opacity *= present;
    out.push_back({disc.pull, look});
  }
  return out;
}

bool PullDiscMotion::moving() const {
  return std::any_of(discs_.begin(), discs_.end(),
                     [](const Disc& d) { return d.present.moving() || d.going.moving() || d.leaving; });
}

}  // namespace tolva
