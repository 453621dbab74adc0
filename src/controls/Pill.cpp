#include "controls/Pill.h"

#include <glibmm/main.h>

#include "controls/ControlsStyle.h"
#include "core/Soon.h"

namespace tolva {

Pill::Pill(const std::string& title, bool filled, std::function<void()> action) : Gtk::Button(title) {
  ControlsStyle::install();
  add_css_class("control-pill");
  if (filled) add_css_class("filled");
  set_focus_on_click(false);
  set_valign(Gtk::Align::CENTER);
  set_halign(Gtk::Align::END);
  // The action may rebuild the page that holds this pill: let the click finish first.
  signal_clicked().connect([action = std::move(action)] {
    if (action) Soon::run(action);
  });
}

}  // namespace tolva
