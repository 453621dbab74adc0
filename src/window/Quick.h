#pragma once
#include <functional>
#include <string>

#include <gtkmm/button.h>

namespace tolva {

// A small tinted capsule button. `tint` is a palette colour name ("ink", "accent", …).
class Quick : public Gtk::Button {
 public:
  Quick(const std::string& title, const std::string& tint, std::function<void()> act);

 private:
  std::function<void()> act_;
};

}  // namespace tolva
