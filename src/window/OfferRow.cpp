#include "window/OfferRow.h"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

namespace tolva {

OfferRow::OfferRow(Suggestion offer, std::function<void(const Suggestion&)> open)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), offer_(std::move(offer)), open_(std::move(open)) {
  add_css_class("tolva-offer");
  switch (offer_.kind) {
    case Suggestion::Kind::open: {
      auto* dot = Gtk::make_managed<Gtk::Box>();
      dot->add_css_class("tolva-offer-dot");
      dot->set_size_request(5, 5);
      dot->set_valign(Gtk::Align::CENTER);
      append(*dot);
      break;
    }
    case Suggestion::Kind::search: {
      auto* glass = Gtk::make_managed<Gtk::Image>();
      glass->set_from_icon_name("system-search-symbolic");
      glass->set_pixel_size(10);
      glass->add_css_class("tolva-offer-glass");
      append(*glass);
      break;
    }
    default: break;
  }
  key_.set_text(offer_.key);
  key_.add_css_class("tolva-offer-key");
  key_.set_single_line_mode(true);
  key_.set_ellipsize(Pango::EllipsizeMode::END);
  key_.set_xalign(0);
  append(key_);
  if (!offer_.title.empty()) {
    title_.set_text(offer_.title);
    title_.add_css_class("tolva-offer-title");
    title_.set_single_line_mode(true);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    append(title_);
  } else {
    key_.set_hexpand(true);
  }

  auto press = Gtk::GestureClick::create();
  press->set_button(1);
  press->signal_released().connect([this](int, double x, double y) {
    if (x >= 0 && y >= 0 && x < get_width() && y < get_height()) click();
  });
  add_controller(press);
}

void OfferRow::setPicked(bool picked) {
  if (picked == picked_) return;
  picked_ = picked;
  if (picked) add_css_class("picked");
  else remove_css_class("picked");
}

void OfferRow::click() {
  if (!open_) return;
  Glib::signal_idle().connect_once([open = open_, offer = offer_] { open(offer); });
}

}  // namespace tolva
