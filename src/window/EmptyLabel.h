#pragma once
#include <string>

#include <gtkmm/label.h>

namespace tolva {

// The text an empty list shows.
class EmptyLabel : public Gtk::Label {
 public:
  explicit EmptyLabel(const std::string& text);
};

}  // namespace tolva
