#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/Published.h"
#include "core/Timer.h"

namespace tolva {

class Clock;

// The toast: a short notice to the person that clears itself a moment after the newest one.
class Toast {
 public:
  static constexpr double shownTime = 1.7;  // a toast stays this long after the newest announce

  explicit Toast(Clock& clock);
  Toast(const Toast&) = delete;
  Toast& operator=(const Toast&) = delete;

  Published<std::optional<std::string>> text;  // on screen; none when clear

  void announce(const std::string& text);
  // The latest announcements, oldest first (at most 20): a toast replaced within moments is still told.
  const std::vector<std::string>& announced() const { return announced_; }
  // A tab's zoom as the toast shows it: a whole percentage, told only when it changes.
  void zoomChanged(double factor);

 private:
  Clock& clock_;
  Timer hush_;  // clears the toast
  std::vector<std::string> announced_;
  int zoomShown_ = 100;  // the percentage the zoom toast last told
};

}  // namespace tolva
