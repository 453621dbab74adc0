#pragma once
#include <optional>

#include <gtkmm/widget.h>

#include "browser/gestures/PagePull.h"
#include "core/AnimatedValue.h"

namespace tolva {

// The round back/forward indicator over the page while it is pulled: a disc at the side it leads to with a
// ring that closes as the pull grows and an arrow, gliding in with the travel. It scales in and fades as it
// comes and goes, and grows and fades out when the pull's navigation starts. It covers the stage and takes
// no clicks.
class PullDisc : public Gtk::Widget {
 public:
  static constexpr double side = 52;
  static constexpr double comeSeconds = 0.16, goSeconds = 0.22;

  PullDisc();
  void follow(const std::optional<PagePull::Pull>& pull);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void animate();
  std::optional<PagePull::Pull> drawn_;  // kept while the disc fades away
  AnimatedValue present_{0}, going_{0};
  guint ticking_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace tolva
