#pragma once
#include <gtkmm/spinner.h>

namespace tolva {

// A spinning busy mark for as long as it is on screen.
class Spinner : public Gtk::Spinner {
 public:
  explicit Spinner(int size);
};

}  // namespace tolva
