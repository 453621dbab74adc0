#pragma once
#include <optional>
#include <string>

#include "core/Published.h"
#include "core/Timer.h"

namespace tolva {

class Clock;

// The hovered link's address shown at the bottom of the page area. Leaving a link hides it a moment
// later, so moving from one link straight onto another never blinks.
class LinkStatus {
 public:
  static constexpr double hideDelay = 0.12;

  explicit LinkStatus(Clock& clock) : clock_(&clock) {}

  Published<std::optional<std::string>> destination;
  Published<bool> onRight{false};

  void show(const std::optional<std::string>& address);
  void hide();
  // The pointer's place in the page: the bubble moves right when the pointer sits in its corner.
  void pointerAt(double x, double fromBottom, double width);

 private:
  Clock* clock_;
  Timer hiding_;
};

}  // namespace tolva
