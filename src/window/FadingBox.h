#pragma once
#include <optional>

#include <gtkmm/box.h>

#include "window/CachedShadow.h"
#include "window/WidgetFade.h"

namespace tolva {

// A box whose content comes and goes with a short fade: growing from 98 % anchored at its top edge, or
// dropping in from above. Out and at rest the box is hidden, so it takes no room and no clicks.
class FadingBox : public Gtk::Box {
 public:
  enum class Way { grow, drop };
  static constexpr double seconds = 0.14;
  static constexpr double smallest = 0.98;

  explicit FadingBox(Way way);

  void show(bool shown) { fade_.show(shown); }
  bool shown() const { return fade_.shown(); }
  // 0 out … 1 in, as it stands this frame.
  double progress() const { return fade_.value(); }
  // The content casts this drop shadow, which comes and goes with it (in place of a style's box-shadow,
  // which the software renderer blurs again on every frame that touches it).
  void castShadow(const CachedShadow::Look& look) { look_ = look; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  Way way_;
  WidgetFade fade_{*this, seconds};
  std::optional<CachedShadow::Look> look_;
  CachedShadow shadow_;
  void drawShadow(GtkSnapshot* snapshot);
};

}  // namespace tolva
