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
  // The primary button went down on the face, or came up again (heard once the release is delivered).
  // A face must not free its children in between: the pointer's grab sits on the child that was pressed,
  // and losing it ends a drag that carries the tab halfway.
  std::function<void(bool held)> pressing;
  std::function<void(int presses)> primary;
  std::function<void()> close;
  std::function<void(double x, double y)> menu;

  static void attach(Gtk::Widget& widget, TabGestures gestures);
};

}  // namespace tolva
