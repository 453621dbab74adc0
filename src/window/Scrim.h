#pragma once
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "window/WidgetFade.h"

namespace tolva {

// The veil over the page while the address field is up: its style's colour, faded in and out by the
// colour's own strength. A fade of the whole widget would have the software renderer paint the window
// into a layer of its own and blend it back on every frame of the fade.
class Scrim : public Gtk::Widget {
 public:
  static constexpr double seconds = 0.14;

  Scrim();

  void show(bool shown);
  bool shown() const { return fade_.shown(); }
  // 0 out … 1 in, as it stands this frame.
  double progress() const { return fade_.value(); }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  WidgetFade fade_{*this, seconds};
};

}  // namespace tolva
