#pragma once
#include <functional>
#include <string>

#include <gtkmm/button.h>

namespace tolva {

// The app's capsule push button: filled (prominent) or outlined. The caller passes translated text.
class Pill : public Gtk::Button {
 public:
  Pill(const std::string& title, bool filled, std::function<void()> action);
};

}  // namespace tolva
