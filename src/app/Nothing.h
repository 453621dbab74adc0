#pragma once
#include <string>

#include <gtkmm/label.h>

namespace tolva {

// The text an empty list shows.
class Nothing : public Gtk::Label {
 public:
  explicit Nothing(const std::string& text);
};

}  // namespace tolva
