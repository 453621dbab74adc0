#pragma once
#include <functional>

#include "core/Timer.h"

namespace tolva {

// Time and delayed work. Models take a Clock so tests can drive debounces and timers by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;      // monotonic seconds
  virtual double wallNow() const = 0;  // seconds since 1970
  // Runs work once on the main loop after the delay, unless the returned Timer is cancelled or dropped.
  virtual Timer after(double seconds, std::function<void()> work) = 0;

  // The clock of the main loop; tests may install another for the whole process.
  static Clock& main();
  static void setMain(Clock* clock);  // nullptr restores the main-loop clock
};

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of stored dates.
inline constexpr double referenceDateOffset = 978307200.0;

}  // namespace tolva
