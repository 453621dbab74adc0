#pragma once
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tolva {

// A settings-style row: title, optional detail below it, the control on the right at its own width.
class Line : public Gtk::Box {
 public:
  Line(const std::string& title, const std::optional<std::string>& detail, Gtk::Widget& control);

 private:
  Gtk::Box texts_{Gtk::Orientation::VERTICAL, 3};
  Gtk::Label title_;
  Gtk::Label detail_;
};

}  // namespace tolva
