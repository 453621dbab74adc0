#pragma once
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace tolva {

// A full-width row button of a small symbol and a title, faint until the pointer is over it.
class FaintRowButton : public Gtk::Button {
 public:
  FaintRowButton(const std::string& icon, const std::string& title, int height, std::function<void()> act);

 private:
  Gtk::Box box_{Gtk::Orientation::HORIZONTAL, 8};
  Gtk::Image image_;
  Gtk::Label label_;
};

}  // namespace tolva
