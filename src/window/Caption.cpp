/*
 * Sets up a left-aligned label with its own style class.
 */
#include "window/Caption.h"

namespace tolva {

Caption::Caption(const std::string& text) : Gtk::Label(text) {
  add_css_class("tolva-caption");
  set_xalign(0);
  set_margin_start(2);
}

}  // namespace tolva
