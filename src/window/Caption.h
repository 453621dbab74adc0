#pragma once
#include <string>

#include <gtkmm/label.h>

namespace tolva {

// A small secondary heading.
class Caption : public Gtk::Label {
 public:
  explicit Caption(const std::string& text);
};

}  // namespace tolva
