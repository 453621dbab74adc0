/*
 * Sets up left-aligned text that fills the width, with margins around it.
 */
#include "window/EmptyLabel.h"

namespace tolva {

EmptyLabel::EmptyLabel(const std::string& text) : Gtk::Label(text) {
  add_css_class("tolva-nothing");
  set_xalign(0);
  set_hexpand(true);
  set_margin_start(14);
  set_margin_end(14);
  set_margin_top(18);
  set_margin_bottom(18);
}

}  // namespace tolva
