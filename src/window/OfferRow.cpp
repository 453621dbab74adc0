/*
 * Shows one suggestion as a row of mark, key and title, and reports a click on it. The constructor
 * fills the row; later setOffer compares a new suggestion with the stored one and updates the
 * differing parts, so the stored offer must always match what is on screen.
 */
#include "window/OfferRow.h"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

namespace tolva {

OfferRow::OfferRow(Suggestion offer, std::function<void(const Suggestion&)> open)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), offer_(std::move(offer)), open_(std::move(open)) {
  add_css_class("tolva-offer");
  mark(offer_.kind);
  key_.set_text(offer_.key);
  key_.add_css_class("tolva-offer-key");
  key_.set_single_line_mode(true);
  key_.set_ellipsize(Pango::EllipsizeMode::END);
  key_.set_xalign(0);
  append(key_);
  title_.set_text(offer_.title);
  title_.add_css_class("tolva-offer-title");
  title_.set_single_line_mode(true);
  title_.set_ellipsize(Pango::EllipsizeMode::END);
  title_.set_xalign(0);
  title_.set_hexpand(true);
  // A row without a title gives its key the room (a hidden label takes none, nor spacing).
  title_.set_visible(!offer_.title.empty());
  key_.set_hexpand(offer_.title.empty());
  append(title_);

  auto press = Gtk::GestureClick::create();
  press->set_button(1);
  press->signal_released().connect([this](int, double x, double y) {
    // A release counts only inside the row, so pressing and then dragging off cancels the click.
    if (x >= 0 && y >= 0 && x < get_width() && y < get_height()) click();
  });
  add_controller(press);
}

void OfferRow::mark(Suggestion::Kind kind) {
  // The old mark goes first; a kind without one then leaves the pointer null.
  if (mark_) {
    remove(*mark_);
    mark_ = nullptr;
  }
  switch (kind) {
    case Suggestion::Kind::open: {
      auto* dot = Gtk::make_managed<Gtk::Box>();
      dot->add_css_class("tolva-offer-dot");
      dot->set_size_request(5, 5);
      dot->set_valign(Gtk::Align::CENTER);
      mark_ = dot;
      break;
    }
    case Suggestion::Kind::search: {
      auto* glass = Gtk::make_managed<Gtk::Image>();
      glass->set_from_icon_name("system-search-symbolic");
      glass->set_pixel_size(10);
      glass->add_css_class("tolva-offer-glass");
      mark_ = glass;
      break;
    }
    default: break;
  }
  // Prepending keeps the mark leftmost even when the key and title are already there.
  if (mark_) prepend(*mark_);
}

void OfferRow::setOffer(const Suggestion& offer) {
  if (offer == offer_) return;
  // Visited and known sites share the want of a mark.
  auto markOf = [](Suggestion::Kind k) { return k == Suggestion::Kind::known ? Suggestion::Kind::visited : k; };
  if (markOf(offer.kind) != markOf(offer_.kind)) mark(offer.kind);
  if (offer.key != offer_.key) key_.set_text(offer.key);
  if (offer.title != offer_.title) {
    title_.set_text(offer.title);
    title_.set_visible(!offer.title.empty());
    key_.set_hexpand(offer.title.empty());
  }
  // Stored last, since the comparisons above need the old offer.
  offer_ = offer;
}

void OfferRow::setPicked(bool picked) {
  if (picked == picked_) return;
  picked_ = picked;
  if (picked) add_css_class("picked");
  else remove_css_class("picked");
}

void OfferRow::click() {
  if (!open_) return;
  // The callback holds copies of the function and the offer, not the row, which may be gone by the
  // time it runs.
  Glib::signal_idle().connect_once([open = open_, offer = offer_] { open(offer); });
}

}  // namespace tolva
