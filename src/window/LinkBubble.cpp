#include "window/LinkBubble.h"

#include <sigc++/adaptors/track_obj.h>

#include "pages/LinkStatus.h"

namespace tolva {

LinkBubble::LinkBubble(LinkStatus& status) : status_(status) {
  add_css_class("link-bubble");
  set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  set_single_line_mode(true);
  set_max_width_chars(80);
  set_valign(Gtk::Align::END);
  set_margin_bottom(10);
  set_margin_start(10);
  set_margin_end(10);
  set_can_target(false);
  status_.destination.changed.connect(sigc::track_obj([this](const auto&) { place(); }, *this));
  status_.onRight.changed.connect(sigc::track_obj([this](bool) { place(); }, *this));
  place();
}

void LinkBubble::place() {
  const auto& destination = status_.destination();
  set_visible(destination.has_value());
  set_text(destination.value_or(""));
  set_halign(status_.onRight() ? Gtk::Align::END : Gtk::Align::START);
}

}  // namespace tolva
