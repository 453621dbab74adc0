#include "window/PasswordOffer.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "core/InterfaceLanguage.h"
#include "passwords/Passwords.h"

namespace tolva {

PasswordOffer::PasswordOffer(Passwords& model, const Offer& offer) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
  add_css_class("password-offer");
  auto* question = Gtk::make_managed<Gtk::Label>(Passwords::question(offer));
  question->set_single_line_mode(true);
  question->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
  append(*question);
  auto* save = Gtk::make_managed<Gtk::Button>(offer.changed ? tr("Update") : tr("Save"));
  save->add_css_class("suggested-action");
  save->add_css_class("pill");
  save->signal_clicked().connect([&model] { model.savePassword(); });
  append(*save);
  auto* later = Gtk::make_managed<Gtk::Button>(tr("Not now"));
  later->add_css_class("flat");
  later->signal_clicked().connect([&model] { model.dismissOffer(); });
  append(*later);
  if (!offer.changed) {
    auto* never = Gtk::make_managed<Gtk::Button>(tr("Never here"));
    never->add_css_class("flat");
    never->signal_clicked().connect([&model] { model.neverSavePassword(); });
    append(*never);
  }
}

}  // namespace tolva
