#pragma once
#include <gtkmm/box.h>

#include "core/AnimatedValue.h"

namespace tolva {

// Holds one child that slides in from the leading edge (or from the top) and out again with the
// layout spring, over whatever lies beneath. Out and at rest the child is neither drawn nor clickable.
class SlideIn : public Gtk::Box {
 public:
  SlideIn();
  ~SlideIn() override;

  void setChild(Gtk::Widget& child);
  // In or out; the distance is how far out the child goes, `alongY` from the top instead of the side.
  void slide(bool in, double distance, bool alongY, bool animated);
  bool in() const { return in_; }
  // How far the child stands from its place this frame, in points (negative: left of it, or above).
  double offset() const { return -distance_ * (1 - glide_.value()); }
  bool shown() const { return glide_.value() > 0 || in_; }

 protected:
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  void settle();
  static int tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);

  Gtk::Widget* child_ = nullptr;
  AnimatedValue glide_;  // 0 out, 1 in
  double distance_ = 0;
  bool in_ = false;
  bool alongY_ = false;
  guint ticking_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace tolva
