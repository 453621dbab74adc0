/*
 * A box at least one pixel high that spreads sideways, less the inset.
 */
#include "window/Rule.h"

namespace tolva {

Rule::Rule(int inset) {
  add_css_class("tolva-rule");
  set_size_request(-1, 1);
  set_hexpand(true);
  set_margin_start(inset);
}

}  // namespace tolva
