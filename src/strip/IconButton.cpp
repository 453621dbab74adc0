#include "strip/IconButton.h"

#include "strip/Symbols.h"

#include <gtkmm/tooltip.h>

namespace tolva {

IconButton::IconButton(const std::string& icon, bool on, const std::string& help, std::function<void()> act)
    : act_(std::move(act)) {
  add_css_class("tolva-door");
  set_has_frame(false);
  set_size_request(26, 26);
  set_valign(Gtk::Align::CENTER);
  set_child(image_);
  setIcon(icon);
  setOn(on);
  setHelp(help);
  // The help is handed over when GTK asks for it: setting a tooltip's text makes GTK look up the pointer and
  // the monitor's work area at once, round trips to the display that the reload button paid twice a load.
  signal_query_tooltip().connect(
      [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
        if (help_.empty()) return false;
        tooltip->set_text(help_);
        return true;
      },
      false);
  signal_clicked().connect([this] {
    if (act_) act_();
  });
}

// Each setter changes the widget only when the value differs: the navigation buttons set all of them on
// every change of a loading page, and each real change restyles and redraws.
void IconButton::setIcon(const std::string& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  image_.setIcon(Symbols::iconName(icon));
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
  set_has_tooltip(!help.empty());
  // A tooltip on screen follows the change; one that isn't needs no asking.
  if ((get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT) trigger_tooltip_query();
}

}  // namespace tolva
