#include "pages/LinkStatus.h"

#include <algorithm>

#include "core/Clock.h"

namespace tolva {

void LinkStatus::show(const std::optional<std::string>& address) {
  hiding_.cancel();
  if (address) {
    if (destination() != address) destination.set(address);
    return;
  }
  hiding_ = clock_->after(hideDelay, [this] { hide(); });
}

void LinkStatus::hide() {
  hiding_.cancel();
  if (destination()) destination.set(std::nullopt);
}

void LinkStatus::pointerAt(double x, double fromBottom, double width) {
  bool right = fromBottom < 50 && x < std::min(0.6 * width, 640.0) + 22;
  if (right != onRight()) onRight.set(right);
}

}  // namespace tolva
