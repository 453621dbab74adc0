/*
 * Builds the column of notices once and afterwards only switches it: the toast and the banner
 * slide in and out through revealers, while the three boxes between them start empty.
 */
#include "window/Notices.h"

#include "core/InterfaceLanguage.h"

namespace tolva {

Notices::Notices() : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
  set_halign(Gtk::Align::CENTER);
  set_valign(Gtk::Align::END);
  set_margin_bottom(30);
  for (Gtk::Revealer* r : {&toast_, &banner_}) {
    // Neither revealer nor its label takes the pointer, so a notice never blocks a click on the
    // page beneath.
    r->set_can_target(false);
    r->set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    r->set_transition_duration(300);
    r->set_halign(Gtk::Align::CENTER);
  }
  toastLabel_.add_css_class("tolva-toast");
  // A long summary (an import's) wraps inside the window instead of running off both sides.
  toastLabel_.set_wrap(true);
  toastLabel_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  toastLabel_.set_max_width_chars(70);
  toastLabel_.set_justify(Gtk::Justification::CENTER);
  toast_.set_child(toastLabel_);
  // Shown as written in every interface language.
  bannerLabel_.set_text(tr("Click anything to hide it   Ctrl+Z undo   esc done"));
  bannerLabel_.add_css_class("tolva-banner");
  banner_.set_child(bannerLabel_);
  for (Gtk::Box* b : {&prompt_, &offer_, &store_}) b->set_halign(Gtk::Align::CENTER);
  append(toast_);
  append(prompt_);
  append(offer_);
  append(store_);
  append(banner_);
}

void Notices::setToast(const std::optional<std::string>& text) {
  // Without a text the old words stay, so the toast slides out still readable.
  if (text) toastLabel_.set_text(*text);
  toast_.set_reveal_child(text.has_value());
}

void Notices::setVeiling(bool veiling) { banner_.set_reveal_child(veiling); }

// The column itself is never hit; GTK asks the children first, so their buttons still work.
bool Notices::contains_vfunc(double, double) const { return false; }

}  // namespace tolva
