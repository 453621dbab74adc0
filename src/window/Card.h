#pragma once
#include <gtkmm/box.h>

namespace tolva {

// A rounded group box; its rows bring their own padding.
class Card : public Gtk::Box {
 public:
  Card();
};

}  // namespace tolva
