#include "strip/IconButton.h"

#include "strip/Symbols.h"

namespace tolva {

IconButton::IconButton(const std::string& icon, bool on, const std::string& help, std::function<void()> act)
    : act_(std::move(act)) {
  add_css_class("tolva-door");
  set_has_frame(false);
  set_size_request(26, 26);
  set_valign(Gtk::Align::CENTER);
  image_.set_pixel_size(14);
  set_child(image_);
  setIcon(icon);
  setOn(on);
  setHelp(help);
  signal_clicked().connect([this] {
    if (act_) act_();
  });
}

// Each setter changes the widget only when the value differs: the navigation buttons set all of them on
// every change of a loading page, and each real change restyles and redraws.
void IconButton::setIcon(const std::string& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  image_.set_from_icon_name(Symbols::iconName(icon));
}

void IconButton::setOn(bool on) {
  if (on == has_css_class("on")) return;
  if (on)
    add_css_class("on");
  else
    remove_css_class("on");
}

void IconButton::setHelp(const std::string& help) {
  if (help == help_ && helpSet_) return;
  help_ = help;
  helpSet_ = true;
  if (help.empty())
    set_has_tooltip(false);
  else
    set_tooltip_text(help);
}

}  // namespace tolva
