#pragma once
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "core/Spring.h"

namespace Gtk {
class Window;
}

namespace tolva {

// The window's own close, minimise and zoom buttons in the title row (client-side decorations). They
// show grey dots while the window is not active. While the tab list is folded away they slide out of the
// window with a spring (left by the sidebar's width, or up by the strip's height) and come back while the
// list peeks; Ctrl+W and Ctrl+Q still close the window meanwhile.
class WindowButtons : public Gtk::Box {
 public:
  static constexpr int spacing = 20;  // between the left edges of neighbouring buttons
  static constexpr int size = 12;

  explicit WindowButtons(Gtk::Window& window);
  ~WindowButtons() override;
  bool resting() const { return row_.has_css_class("resting"); }

  // Slides the buttons away (left by `distance`, or up when `alongY`) or back; without animation they are
  // put there at once. Away and at rest they are hidden.
  void slide(bool away, double distance, bool alongY, bool animated);
  // The buttons' offset from their place this frame, in points (negative: left, up).
  double offsetX() const { return alongY_ ? 0 : -distance_ * spring_.value(); }
  double offsetY() const { return alongY_ ? -distance_ * spring_.value() : 0; }
  bool away() const { return away_; }
  bool hidden() const { return !row_.get_child_visible(); }

 protected:
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void follow();
  void settle();
  static int tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);

  Gtk::Window& window_;
  Gtk::Box row_{Gtk::Orientation::HORIZONTAL, spacing - size};
  Gtk::Button close_, minimize_, zoom_;
  Spring spring_ = Spring::gentle();  // 0 at home, 1 away
  double distance_ = 0;
  bool away_ = false;
  bool alongY_ = false;
  guint ticking_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace tolva
