#pragma once
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>

#include "core/CaptureChoice.h"

namespace tolva {

class Browser;

// The camera and microphone question at the bottom of the window, shown while the browser asks: which
// site wants what, "Allow" and "Don't allow". Either button answers the page through the browser, which
// remembers the answer for that site and kind of device.
class CapturePrompt : public Gtk::Revealer {
 public:
  explicit CapturePrompt(Browser& browser);

  // The symbolic icon for what is asked: a microphone for the microphone alone, else a camera.
  static std::string iconFor(const std::string& wants);

  bool shown() const { return get_reveal_child(); }
  std::string sentence() const { return sentence_.get_text(); }
  std::string iconName() const { return icon_.get_icon_name(); }
  Gtk::Button& allowButton() { return allow_; }
  Gtk::Button& denyButton() { return deny_; }

 private:
  void show(const std::optional<CaptureChoice::Ask>& ask);

  Browser& browser_;
  Gtk::Box capsule_{Gtk::Orientation::HORIZONTAL, 12};
  Gtk::Image icon_;
  Gtk::Label sentence_;
  Gtk::Button allow_, deny_;
};

}  // namespace tolva
