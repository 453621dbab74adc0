#pragma once
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

namespace tolva {

class LinkStatus;

// The hovered link's address in a capsule at the bottom of the page area, on the left, or on the right
// while the pointer is down in that corner. It fades in and out.
class LinkBubble : public Gtk::Revealer {
 public:
  explicit LinkBubble(LinkStatus& status);

  // Lays the bubble over the page area: it follows the pointer there and takes its place and width from it.
  void placeOver(Gtk::Overlay& area);

 private:
  void follow();
  bool position(Gtk::Widget* child, Gdk::Rectangle& place);
  LinkStatus& status_;
  Gtk::Label text_;
  Gtk::Overlay* area_ = nullptr;
};

}  // namespace tolva
