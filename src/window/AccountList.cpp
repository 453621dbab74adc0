/*
 * Builds a column of buttons, one for each login in a Suggesting, under a small header, and places
 * it by its margins at the spot the request names. Everything is made in the constructor and
 * nothing here updates it, so other logins or another marked row take a new list. A click leaves
 * through the picked signal with that row's login.
 */
#include "window/AccountList.h"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "core/InterfaceLanguage.h"

namespace tolva {

AccountList::Frame AccountList::frame(const Suggesting::Spot& spot) {
  // A box at x 40, y 100 that is 180 wide and 30 high gives {40, 136, 240}; one 500 wide is held
  // to 360.
  return {spot.x, spot.y + spot.h + 6, std::clamp(spot.w, 240.0, 360.0)};
}

std::string AccountList::badge(const std::string& user) {
  if (user.empty()) return "\u2022";
  // Steps over one whole UTF-8 character, so a multi-byte first letter is not cut in half.
  // Upper-casing may yield more than one character: "ß" becomes "SS".
  const char* end = g_utf8_next_char(user.c_str());
  gchar* upper = g_utf8_strup(user.c_str(), end - user.c_str());
  std::string out = upper;
  g_free(upper);
  return out;
}

std::string AccountList::nameLine(const std::string& user) { return user.empty() ? tr("No name") : user; }

AccountList::AccountList(const Suggesting& asked) : Gtk::Box(Gtk::Orientation::VERTICAL) {
  add_css_class("account-list");
  set_halign(Gtk::Align::START);
  set_valign(Gtk::Align::START);
  const Frame f = frame(asked.spot);
  set_margin_start(static_cast<int>(f.x));
  set_margin_top(static_cast<int>(f.y));
  set_size_request(static_cast<int>(f.width), -1);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  header->add_css_class("account-list-header");
  auto* key = Gtk::make_managed<Gtk::Image>();
  key->set_from_icon_name("dialog-password-symbolic");
  key->set_pixel_size(9);
  header->append(*key);
  header->append(*Gtk::make_managed<Gtk::Label>(tr("From your keyring")));
  append(*header);

  for (size_t i = 0; i < asked.logins.size(); ++i) {
    const Login& login = asked.logins[i];
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->add_css_class("flat");
    row->add_css_class("account-row");
    // The page keeps the keyboard: a click on a row must not take focus from the sign-in box.
    row->set_focus_on_click(false);
    // The index is cast to int so that a negative mark matches no row.
    if (static_cast<int>(i) == asked.marked) row->add_css_class("marked");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    auto* tile = Gtk::make_managed<Gtk::Label>(badge(login.user));
    tile->add_css_class("account-badge");
    tile->set_size_request(22, 22);
    line->append(*tile);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
    auto* name = Gtk::make_managed<Gtk::Label>(nameLine(login.user));
    auto* host = Gtk::make_managed<Gtk::Label>(login.host);
    for (auto* label : {name, host}) {
      label->set_xalign(0);
      label->set_single_line_mode(true);
      label->set_ellipsize(Pango::EllipsizeMode::END);
      texts->append(*label);
    }
    host->add_css_class("dim-label");
    line->append(*texts);
    row->set_child(*line);
    // The login is captured by value: asked is only a reference, and the click may come long after
    // it has gone.
    row->signal_clicked().connect([this, login] { picked.emit(login); });
    append(*row);
  }
}

}  // namespace tolva
