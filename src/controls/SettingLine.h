#pragma once
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tolva {

// A settings row: the title, an optional detail under it, the control on the right at its own width.
class SettingLine : public Gtk::Box {
 public:
  SettingLine(const std::string& title, const std::optional<std::string>& detail, Gtk::Widget* control);
  void setTitle(const std::string& title) { title_.set_text(title); }
  void setDetail(const std::string& detail);
  std::string title() const { return title_.get_text(); }

 private:
  Gtk::Box texts_{Gtk::Orientation::VERTICAL, 3};
  Gtk::Label title_;
  Gtk::Label detail_;
};

}  // namespace tolva
