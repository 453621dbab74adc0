#pragma once
#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include "core/Spring.h"

namespace tolva {

// The app's on/off switch: a capsule whose knob slides with a spring. A click flips it and says so
// through `flipped`; the owner stores the value and may set it back from outside with setOn, which
// moves the knob the same way.
class Switch : public Gtk::Box {
 public:
  explicit Switch(bool on);
  bool on() const { return on_; }
  void setOn(bool on);
  // The knob's place between off (0) and on (1); 0 or 1 once it rests.
  double knob() const { return spring_.value(); }

  sigc::signal<void(bool)> flipped;

 private:
  void place();
  bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  Gtk::Box knob_;
  Spring spring_ = Spring::quick();
  bool on_;
  guint tick_ = 0;
  gint64 last_ = 0;
};

}  // namespace tolva
