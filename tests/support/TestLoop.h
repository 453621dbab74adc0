#pragma once
#include <functional>

namespace tolva::test {

struct TestLoop {
  // Iterates the default GLib main context until the predicate holds or the time runs out.
  // Returns the predicate's last value.
  static bool runUntil(const std::function<bool()>& done, double seconds = 20.0);
  // Iterates the main context for the given time.
  static void spin(double seconds);
};

}  // namespace tolva::test
