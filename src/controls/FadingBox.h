#pragma once
#include <gtkmm/box.h>

#include "core/AnimatedValue.h"

namespace tolva {

// A box whose content comes and goes with a short fade: growing from 98 % anchored at its top edge,
// dropping in from above, or (a panel over the window) growing from 97 % about its centre, or only
// fading, on the quick spring. Out and at rest the box is hidden, so it takes no room and no clicks.
class FadingBox : public Gtk::Box {
 public:
  enum class Way { grow, drop, zoom, fade };
  static constexpr double seconds = 0.14;
  static constexpr double smallest = 0.98;
  static constexpr double zoomFrom = 0.97;

  explicit FadingBox(Way way);
  ~FadingBox() override;

  // `animated` false puts the end state at once.
  void show(bool shown, bool animated = true);
  bool shown() const { return shown_; }
  // 0 out … 1 in, as it stands this frame.
  double progress() const { return glide_.value() < 0 ? 0 : glide_.value() > 1 ? 1 : glide_.value(); }
  // Each frame of a motion, and once more when it has come to rest.
  sigc::signal<void()> moved;

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  static int tick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  void stopTicking();

  Way way_;
  AnimatedValue glide_;
  bool shown_ = false;
  guint ticking_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace tolva
