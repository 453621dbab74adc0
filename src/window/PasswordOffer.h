#pragma once
#include <gtkmm/box.h>

namespace tolva {

class Passwords;
struct Offer;

// The notice at the window's foot after a sign-in: the question, Save or Update, Not now and, for a new
// login only, Never here.
class PasswordOffer : public Gtk::Box {
 public:
  PasswordOffer(Passwords& model, const Offer& offer);
};

}  // namespace tolva
