#pragma once
#include <gtkmm/box.h>
#include <gtkmm/button.h>

namespace Gtk {
class Window;
}

namespace tolva {

// The window's own close, minimise and zoom buttons in the title row (client-side decorations). They
// show grey dots while the window is not active. The title row stays when the tab list folds, and so do
// they: folding must not take away the only way to close the window.
class Lights : public Gtk::Box {
 public:
  static constexpr int spacing = 20;  // between the left edges of neighbouring buttons
  static constexpr int size = 12;

  explicit Lights(Gtk::Window& window);
  bool resting() const { return row_.has_css_class("resting"); }

 private:
  void follow();

  Gtk::Window& window_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, spacing - size};
  Gtk::Button close_, minimize_, zoom_;
};

}  // namespace tolva
