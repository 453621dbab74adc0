#pragma once
#include <gtkmm/box.h>
#include <gtkmm/popover.h>

namespace tolva {

class Browser;

// The share choices for the current address: "Copy Link" and "Email Link". A small anchor placed 12
// pixels in from the page's top-right corner; the popover opens below it while the browser is sharing.
class SharePopover : public Gtk::Box {
 public:
  explicit SharePopover(Browser& browser);
  ~SharePopover() override;

 protected:
  void size_allocate_vfunc(int width, int height, int baseline) override;

 private:
  Browser& browser_;
  Gtk::Popover popover_;
  Gtk::Box choices_{Gtk::Orientation::VERTICAL, 2};
};

}  // namespace tolva
