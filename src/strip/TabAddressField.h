#pragma once
#include <gtkmm/entry.h>
#include <gtkmm/gestureclick.h>
#include <sigc++/connection.h>

namespace tolva {

class Browser;
class TabEditing;

// The in-place editor of a tab's address (or name) in its pill or row. Return submits, Escape cancels,
// and losing the focus or a click elsewhere in the window commits after the current event.
class TabAddressField : public Gtk::Entry {
 public:
  explicit TabAddressField(Browser& browser);
  ~TabAddressField() override;

  // A press at (x, y) of the field's window commits unless it lies inside the field.
  static bool outside(double x, double y, double left, double top, double width, double height) {
    return x < left || y < top || x >= left + width || y >= top + height;
  }

 private:
  void later(void (TabEditing::*op)());
  Browser& browser_;
  bool claimed_ = false;
  bool typing_ = false;
  sigc::connection draft_;
  Glib::RefPtr<Gtk::GestureClick> watcher_;
  Gtk::Widget* watched_ = nullptr;
};

}  // namespace tolva
