#pragma once
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

namespace tolva {

struct ExtensionButton;

// An extension action's icon at a size in points, with its badge at the bottom-trailing corner in the
// extension's colours; a letter tile when the action has no icon; faded while the action is disabled.
class ExtensionIcon : public Gtk::Overlay {
 public:
  explicit ExtensionIcon(int size);
  void show(const ExtensionButton& button);

 private:
  int size_;
  Gtk::Picture picture_;
  Gtk::Label letter_;
  Gtk::Label badge_;
  Glib::RefPtr<Gtk::CssProvider> badgeStyle_;
};

}  // namespace tolva
