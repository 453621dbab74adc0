#include "controls/Chip.h"

#include <glibmm/main.h>

#include "controls/ControlsStyle.h"
#include "core/Soon.h"

namespace tolva {

Chip::Chip(const std::string& title, bool on, std::function<void()> act) : Gtk::Button(title) {
  ControlsStyle::install();
  add_css_class("settings-chip");
  set_focus_on_click(false);
  set_hexpand(false);
  setOn(on);
  // Choosing a page rebuilds the header that holds this chip: let the click finish first.
  signal_clicked().connect([act = std::move(act)] {
    if (act) Soon::run(act);
  });
}

void Chip::setOn(bool on) {
  if (on) add_css_class("on");
  else remove_css_class("on");
}

}  // namespace tolva
