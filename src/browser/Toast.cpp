#include "browser/Toast.h"

#include <cmath>

#include "core/Clock.h"

namespace tolva {

Toast::Toast(Clock& clock) : clock_(clock) {}

void Toast::announce(const std::string& shown) {
  text.set(shown);
  announced_.push_back(shown);
  if (announced_.size() > 20) announced_.erase(announced_.begin());
  // Replacing the timer cancels the older clearing, so the newest text always stays its full time.
  hush_ = clock_.after(shownTime, [this] { text.set(std::nullopt); });
}

void Toast::zoomChanged(double factor) {
  if (!std::isfinite(factor)) return;
  const int percent = static_cast<int>(std::lround(factor * 100));
  if (percent == zoomShown_) return;
  zoomShown_ = percent;
  announce(std::to_string(percent) + "%");
}

}  // namespace tolva
