#pragma once
#include <optional>

#include <gtkmm/label.h>

#include "browser/gestures/PagePull.h"

namespace tolva {

// The round arrow over the page while it is pulled: at the side it leads to, moved in with the travel,
// solid once the pull goes.
class PullDisc : public Gtk::Label {
 public:
  PullDisc();
  void follow(const std::optional<PagePull::Pull>& pull);
};

}  // namespace tolva
