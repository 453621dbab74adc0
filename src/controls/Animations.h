#pragma once

namespace tolva {

// Whether the desktop wants motion: people who turned animations off in their settings get every end
// state at once.
struct Animations {
  static bool wanted();
};

}  // namespace tolva
