#include "window/PullDisc.h"

#include <algorithm>

namespace tolva {

PullDisc::PullDisc() {
  add_css_class("tolva-pull");
  set_valign(Gtk::Align::CENTER);
  set_size_request(40, 40);
  set_can_target(false);
  set_visible(false);
}

void PullDisc::follow(const std::optional<PagePull::Pull>& pull) {
  set_visible(pull.has_value());
  if (!pull) return;
  set_text(pull->back ? "\u2190" : "\u2192");
  set_halign(pull->back ? Gtk::Align::START : Gtk::Align::END);
  int in = std::max(0, static_cast<int>(std::min(pull->travel, PagePull::armTravel) * 0.5) - 20);
  set_margin_start(pull->back ? in : 0);
  set_margin_end(pull->back ? 0 : in);
  set_opacity(pull->going ? 1.0 : std::min(1.0, 0.4 + pull->travel / 120.0));
}

}  // namespace tolva
