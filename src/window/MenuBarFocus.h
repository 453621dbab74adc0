#pragma once

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace tolva {

// A menu of the bar that closes leaves the keyboard on the bar's title, where typing does nothing: it goes
// back to the widget that had it last outside the bar (a field the chosen item focused, or the page).
struct MenuBarFocus {
  static void watch(Gtk::Window& window, Gtk::Widget& menuBar);
};

}  // namespace tolva
