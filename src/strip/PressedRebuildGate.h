#pragma once
#include <utility>

namespace tolva {

// Holds a tab face's rebuild back while the primary button is down on it (see TabGestures::pressing).
struct PressedRebuildGate {
  bool held = false, owed = false;

  // Whether the rebuild must wait; if so it is owed.
  bool waits() {
    if (held) owed = true;
    return held;
  }
  // The button went down or up; true when an owed rebuild is due now.
  bool pressing(bool down) {
    held = down;
    return !down && std::exchange(owed, false);
  }
};

}  // namespace tolva
