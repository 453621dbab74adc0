#pragma once
#include <vector>

#include "browser/ScreenFacts.h"

namespace tolva {

// The display's monitors as GDK gives them, the primary one first (X11 names it; elsewhere GDK's first).
// The work area is X11's; other servers do not tell it, so there it is the whole monitor.
struct MonitorScreens {
  static std::vector<ScreenFacts> list();
};

}  // namespace tolva
