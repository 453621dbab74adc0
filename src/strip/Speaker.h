#pragma once
#include <memory>

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <sigc++/connection.h>

namespace tolva {

class Tab;

// The mute button of one tab: a sounding or a muted speaker.
class Speaker : public Gtk::Button {
 public:
  explicit Speaker(std::shared_ptr<Tab> tab);
  ~Speaker() override;

 private:
  void refresh();
  std::shared_ptr<Tab> tab_;
  Gtk::Image image_;
  sigc::connection watch_;
};

}  // namespace tolva
