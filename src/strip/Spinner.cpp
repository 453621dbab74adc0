#include "strip/Spinner.h"

namespace tolva {

Spinner::Spinner(int size) {
  set_size_request(size, size);
  set_valign(Gtk::Align::CENTER);
  set_halign(Gtk::Align::CENTER);
  start();
}

}  // namespace tolva
