#pragma once
#include <string>

#include <gtkmm/popover.h>

namespace tolva {

class ExtensionToolbar;
struct ExtensionButton;

// The context menu of an extension's toolbar button and of its row in the extensions menu: pin or unpin,
// its options page, reload, remove.
class ExtensionActionsPopover : public Gtk::Popover {
 public:
  // Pops up from the widget at a point in its coordinates; it takes itself down once closed.
  static void open(Gtk::Widget& over, double x, double y, ExtensionToolbar& toolbar, const ExtensionButton& button);

 private:
  ExtensionActionsPopover(ExtensionToolbar& toolbar, const ExtensionButton& button);
};

}  // namespace tolva
