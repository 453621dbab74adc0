#pragma once
#include <optional>

#include <gtkmm/box.h>

#include "core/AnimatedValue.h"
#include "window/CachedShadow.h"

namespace tolva {

// A box whose content comes and goes with a short fade: growing from 98 % anchored at its top edge, or
// dropping in from above. Out and at rest the box is hidden, so it takes no room and no clicks.
class FadingBox : public Gtk::Box {
 public:
  enum class Way { grow, drop };
  static constexpr double seconds = 0.14;
  static constexpr double smallest = 0.98;

  explicit FadingBox(Way way);
  ~FadingBox() override;

  void show(bool shown);
  bool shown() const { return shown_; }
  // 0 out … 1 in, as it stands this frame.
  double progress() const { return glide_.value(); }
  // The content casts this drop shadow, which comes and goes with it (in place of a style's box-shadow,
  // which the software renderer blurs again on every frame that touches it).
  void castShadow(const CachedShadow::Look& look) { look_ = look; }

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
  std::optional<CachedShadow::Look> look_;
  CachedShadow shadow_;
  void drawShadow(GtkSnapshot* snapshot);
};

}  // namespace tolva
