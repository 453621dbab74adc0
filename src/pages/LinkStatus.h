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
  // The bubble's room: 10 in from the bottom and the side, at most this wide.
  static constexpr double inset = 10;
  static double widest(double areaWidth);

  explicit LinkStatus(Clock& clock) : clock_(&clock) {}

  Published<std::optional<std::string>> destination;
  Published<bool> onRight{false};

  // An address shows it, on the side away from the pointer; none hides it a moment later.
  void show(const std::optional<std::string>& address);
  void hide();
  // The pointer's last place over the page area: across, up from the bottom, and the area's width.
  void pointerAt(double x, double fromBottom, double width);

 private:
  struct Place {
    double x, fromBottom, width;
  };
  Clock* clock_;
  Timer hiding_;
  std::optional<Place> pointer_;
};

}  // namespace tolva
