#pragma once
#include <gtkmm/label.h>

namespace tolva {

class LinkStatus;

// The hovered link's address at the bottom of the page area; the window lays it over the page.
class LinkBubble : public Gtk::Label {
 public:
  explicit LinkBubble(LinkStatus& status);

 private:
  void place();
  LinkStatus& status_;
};

}  // namespace tolva
