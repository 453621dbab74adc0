#pragma once
#include <functional>

namespace Gtk {
class Widget;
}

namespace tolva {

// The pointer handling every face of a tab shares: hover, the primary button's release, a middle click
// that closes only when it is released inside, and the tab menu on the secondary press.
struct TabGestures {
  std::function<void(bool inside)> hover;  // unset: hovering is not followed
  std::function<void(int presses)> primary;
  std::function<void()> close;
  std::function<void(double x, double y)> menu;

  static void attach(Gtk::Widget& widget, TabGestures gestures);
};

}  // namespace tolva
