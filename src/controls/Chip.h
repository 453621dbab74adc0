#pragma once
#include <functional>
#include <string>

#include <gtkmm/button.h>

namespace tolva {

// One page chip of the settings header: its title, shown marked while its page is the one shown.
class Chip : public Gtk::Button {
 public:
  Chip(const std::string& title, bool on, std::function<void()> act);
  void setOn(bool on);
  bool on() const { return has_css_class("on"); }
};

}  // namespace tolva
