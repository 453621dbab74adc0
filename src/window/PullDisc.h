#pragma once
#include <optional>

#include <gtkmm/widget.h>

#include "browser/gestures/PagePull.h"
#include "browser/gestures/PullDiscMotion.h"

namespace tolva {

// The round back/forward indicator over the page while it is pulled: a disc at the side it leads to with a
// ring that closes as the pull grows and an arrow, gliding in with the travel. It scales in and fades as it
// comes and goes, and grows and fades out when the pull's navigation starts; a pull that turns brings a new
// disc in as the old one fades. It covers the stage, takes no clicks and draws what its motion says.
class PullDisc : public Gtk::Widget {
 public:
  static constexpr double side = 52;

  PullDisc();
  void follow(const std::optional<PagePull::Pull>& pull);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void animate();
  double now() const;
  void draw(const Glib::RefPtr<Gtk::Snapshot>& snapshot, const PullDiscMotion::Drawn& disc);
  PullDiscMotion motion_;
  guint ticking_ = 0;
};

}  // namespace tolva
