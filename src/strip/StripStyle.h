#pragma once

namespace tolva {

// The style sheet of the strip and the sidebar, added to the display once.
struct StripStyle {
  static void install();
};

}  // namespace tolva
