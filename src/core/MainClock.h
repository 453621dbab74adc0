#pragma once
#include "core/Clock.h"

namespace tolva {

// The GLib main loop's clock.
class MainClock : public Clock {
 public:
  double now() const override;
  double wallNow() const override;
  Timer after(double seconds, std::function<void()> work) override;
};

}  // namespace tolva
