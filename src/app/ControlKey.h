#pragma once

namespace tolva {

// Whether Ctrl is down on the keyboard now: a menu item or a panel row chosen with it opens a new tab.
struct ControlKey {
  static bool held();
};

}  // namespace tolva
