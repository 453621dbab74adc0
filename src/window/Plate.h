#pragma once
#include <functional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace tolva {

// The framed sheet that hosts a panel: title and close button, the content, and an optional foot below a
// hairline. Esc is the window's: it closes the topmost panel.
class Plate : public Gtk::Box {
 public:
  Plate(const std::string& title, int width, std::function<void()> close);
  void setContent(Gtk::Widget& content);
  void setFoot(Gtk::Widget& foot);

 private:
  Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 10};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Box body_{Gtk::Orientation::VERTICAL};
  Gtk::Box bottom_{Gtk::Orientation::VERTICAL};
  std::function<void()> onClose_;
};

}  // namespace tolva
