#pragma once
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>
#include <sigc++/connection.h>

#include "strip/PressedRebuildGate.h"

namespace tolva {

class Browser;
class Preferences;
class Tab;

// The sidebar tile of one pinned tab: its icon or letter, selection, click, double click for the letter
// editor, middle click, context menu and tooltip.
class PinSquare : public Gtk::Box {
 public:
  PinSquare(Browser& browser, Preferences& prefs, std::shared_ptr<Tab> tab, bool preview);
  ~PinSquare() override;
  void setLive(bool live);
  void setSize(double width, double height);
  const std::shared_ptr<Tab>& tab() const { return tab_; }

 private:
  void refresh();
  Browser& browser_;
  Preferences& prefs_;
  std::shared_ptr<Tab> tab_;
  bool live_ = false;
  double width_ = 68, height_ = 34;
  Gtk::PopoverMenu menu_;
  PressedRebuildGate gate_;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
