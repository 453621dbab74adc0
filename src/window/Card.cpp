/*
 * Sets up a vertical box that clips its children to its outline.
 */
#include "window/Card.h"

namespace tolva {

Card::Card() : Gtk::Box(Gtk::Orientation::VERTICAL) {
  add_css_class("tolva-card");
  set_overflow(Gtk::Overflow::HIDDEN);
}

}  // namespace tolva
