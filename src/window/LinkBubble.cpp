/*
 * Shows the hovered link's address in a revealer floating over an overlay. LinkStatus is the
 * shared state: pointer positions go into it through pointerAt, and its destination and onRight
 * signals come back to set the text, the reveal and the side. Until placeOver has set area_,
 * position declines to place anything.
 */
#include "window/LinkBubble.h"

#include <gtkmm/eventcontrollermotion.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>

#include "pages/LinkStatus.h"

namespace tolva {

LinkBubble::LinkBubble(LinkStatus& status) : status_(status) {
  add_css_class("link-bubble-place");
  set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
  set_transition_duration(120);
  set_can_target(false);
  text_.add_css_class("link-bubble");
  text_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  text_.set_single_line_mode(true);
  text_.set_xalign(0);
  text_.set_can_target(false);
  set_child(text_);
  // track_obj ties the lambda to this widget, so a status that outlives the bubble no longer calls
  // into it.
  status_.destination.changed.connect(sigc::track_obj([this](const auto&) { follow(); }, *this));
  status_.onRight.changed.connect(sigc::track_obj([this](bool) { queue_resize(); }, *this));
  follow();
}

void LinkBubble::placeOver(Gtk::Overlay& area) {
  area_ = &area;
  area.add_overlay(*this);
  area.signal_get_child_position().connect(
      sigc::track_obj([this](Gtk::Widget* child, Gdk::Rectangle& place) { return position(child, place); }, *this),
      false);
  // Before the page sees the motion, so the place is known when the page reports the link under it.
  auto motion = Gtk::EventControllerMotion::create();
  motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  auto tell = [this, &area](double x, double y) {
    // GTK counts y from the top, while the status is given the distance from the bottom: in an
    // area 600 high, y 590 is passed as 10.
    status_.pointerAt(x, area.get_height() - y, area.get_width());
  };
  motion->signal_enter().connect(tell);
  motion->signal_motion().connect(tell);
  area.add_controller(motion);
}

void LinkBubble::follow() {
  const auto& destination = status_.destination();
  // The text stays while the bubble fades out.
  if (destination) text_.set_text(*destination);
  set_reveal_child(destination.has_value());
  queue_resize();
}

bool LinkBubble::position(Gtk::Widget* child, Gdk::Rectangle& place) {
  // False leaves the overlay's other children to its default placement.
  if (child != this || !area_) return false;
  const int width = area_->get_width(), height = area_->get_height();
  const int inset = static_cast<int>(LinkStatus::inset);
  int minimum = 0, natural = 0, ignored = 0;
  measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
  // In a narrow area the allowed width can drop below the label's minimum; raising it keeps the
  // bounds of the clamp below in order, as std::clamp requires.
  const int widest = std::max(minimum, static_cast<int>(std::floor(LinkStatus::widest(width))));
  const int across = std::clamp(natural, minimum, widest);
  int tall = 0;
  measure(Gtk::Orientation::VERTICAL, across, minimum, tall, ignored, ignored);
  place.set_width(across);
  place.set_height(tall);
  place.set_x(status_.onRight() ? std::max(0, width - inset - across) : inset);
  place.set_y(std::max(0, height - inset - tall));
  return true;
}

}  // namespace tolva
