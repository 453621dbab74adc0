/*
 * Builds the offer as one row: question, save button, Not now and, for a login that isn't a
 * change, Never here. The offer is read while the row is built, so different wording or buttons
 * need a new notice. The buttons hand each answer straight to the model, and nothing here closes
 * the notice.
 */
#include "window/PasswordOffer.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "core/InterfaceLanguage.h"
#include "passwords/Passwords.h"

namespace tolva {

PasswordOffer::PasswordOffer(Passwords& model, const Offer& offer) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12) {
  // The camera question's capsule, with a little more room after the last button.
  add_css_class("password-offer");
  add_css_class("tolva-capsule");
  set_valign(Gtk::Align::CENTER);
  auto* question = Gtk::make_managed<Gtk::Label>(Passwords::question(offer));
  question->add_css_class("tolva-capture-text");
  question->set_single_line_mode(true);
  // A long question loses its middle, so its beginning and end stay readable on the single line.
  question->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  append(*question);
  auto* save = Gtk::make_managed<Gtk::Button>(offer.changed ? tr("Update") : tr("Save"));
  save->add_css_class("tolva-allow");
  // The handlers keep a reference to the model, which must outlive this widget.
  save->signal_clicked().connect([&model] { model.savePassword(); });
  append(*save);
  auto* later = Gtk::make_managed<Gtk::Button>(tr("Not now"));
  later->add_css_class("tolva-deny");
  later->signal_clicked().connect([&model] { model.dismissOffer(); });
  append(*later);
  if (!offer.changed) {
    auto* never = Gtk::make_managed<Gtk::Button>(tr("Never here"));
    never->add_css_class("tolva-deny");
    never->signal_clicked().connect([&model] { model.neverSavePassword(); });
    append(*never);
  }
  // Runs after the last append so that it reaches each button; the cast passes over the label.
  for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling())
    if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
      button->set_has_frame(false);
      button->set_valign(Gtk::Align::CENTER);
    }
}

}  // namespace tolva
