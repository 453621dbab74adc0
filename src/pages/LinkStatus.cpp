#include "pages/LinkStatus.h"

#include <algorithm>

#include "core/Clock.h"

namespace tolva {

double LinkStatus::widest(double areaWidth) { return std::min(0.6 * areaWidth, 640.0); }

void LinkStatus::show(const std::optional<std::string>& address) {
  hiding_.cancel();
  if (address) {
    if (destination() != address) destination.set(address);
    // A pointer down in the bubble's corner (its widest reach and a little) would have it cover the very
    // links it points at.
    if (pointer_) {
      bool right = pointer_->fromBottom < 50 && pointer_->x < widest(pointer_->width) + 22;
      if (right != onRight()) onRight.set(right);
    }
    return;
  }
  hiding_ = clock_->after(hideDelay, [this] { hide(); });
}

void LinkStatus::hide() {
  hiding_.cancel();
  if (destination()) destination.set(std::nullopt);
}

void LinkStatus::pointerAt(double x, double fromBottom, double width) { pointer_ = Place{x, fromBottom, width}; }

}  // namespace tolva
