#pragma once
#include <gtkmm/box.h>

namespace tolva {

// A hairline across the full width, inset on the leading side.
class Rule : public Gtk::Box {
 public:
  explicit Rule(int inset);
};

}  // namespace tolva
