#pragma once
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

namespace tolva {

class Browser;

// The find bar: a thin view over the browser's find model (FindInPage). It holds no
// state of its own; the window lays it over the page's top-trailing corner while `finding` is true.
class FindBar : public Gtk::Box {
 public:
  explicit FindBar(Browser& browser);

 private:
  void syncNeedle();
  Browser& browser_;
  Gtk::Entry field_;
  Gtk::Button previous_, next_, close_;
  bool writing_ = false;
};

}  // namespace tolva
