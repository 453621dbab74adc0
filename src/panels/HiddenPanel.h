#pragma once
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace tolva {

class HiddenElements;

// The elements hidden on the current site: resting the pointer on a line shows that element in the page,
// its Restore button brings it back for good; the foot starts hide mode or restores everything.
class HiddenPanel : public Gtk::Box {
 public:
  HiddenPanel(HiddenElements& hidden, std::function<void()> close);

 private:
  void rebuild();

  HiddenElements& hidden_;
  std::function<void()> close_;
  Gtk::Label caption_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::Orientation::VERTICAL};
  Gtk::Box emptyCard_{Gtk::Orientation::VERTICAL};
  Gtk::Label empty_;
  Gtk::Box foot_{Gtk::Orientation::HORIZONTAL, 8};
};

}  // namespace tolva
