#pragma once
#include <string>

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include "passwords/Passwords.h"

namespace tolva {

// The saved logins offered just below a focused sign-in box. The window lays it over the page area at
// frame() and removes it when the suggestion goes.
class AccountList : public Gtk::Box {
 public:
  explicit AccountList(const Suggesting& asked);

  struct Frame {
    double x = 0, y = 0, width = 0;
    bool operator==(const Frame&) const = default;
  };
  // Left edge on the box, 6 below it, the box's width held between 240 and 360.
  static Frame frame(const Suggesting::Spot& spot);
  static std::string badge(const std::string& user);     // first character upper-cased, or "•"
  static std::string nameLine(const std::string& user);  // the name, or "No name"

  sigc::signal<void(const Login&)> picked;
};

}  // namespace tolva
