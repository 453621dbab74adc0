#pragma once
#include <functional>
#include <string>

#include <gtkmm/button.h>

#include "strip/SymbolIcon.h"

namespace tolva {

// A 26 × 26 icon button with a hover fill and a switched-on look.
class IconButton : public Gtk::Button {
 public:
  IconButton(const std::string& icon, bool on, const std::string& help, std::function<void()> act);
  void setIcon(const std::string& icon);
  void setOn(bool on);
  void setHelp(const std::string& help);
  void setAct(std::function<void()> act) { act_ = std::move(act); }

 private:
  SymbolIcon image_{14};
  std::function<void()> act_;
  std::string icon_, help_;
  bool helpSet_ = false;
};

}  // namespace tolva
