#pragma once
#include <gtkmm/spinner.h>

namespace tolva {

// A spinning busy mark for as long as it is on screen.
class Ring : public Gtk::Spinner {
 public:
  explicit Ring(int size);
};

}  // namespace tolva
