#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>
#include <sigc++/connection.h>

#include "strip/RebuildGate.h"

namespace tolva {

class Browser;
class Preferences;
class Tab;

// The sidebar row of one unpinned tab: icon, markers, title, sound button or loading ring, a close button
// under the pointer, and the in-place address field while it is edited.
class SideRow : public Gtk::Box {
 public:
  SideRow(Browser& browser, Preferences& prefs, std::shared_ptr<Tab> tab, std::function<void()> close, bool preview);
  ~SideRow() override;
  void setLive(bool live);
  const std::shared_ptr<Tab>& tab() const { return tab_; }

  // The row ends with the sound button or the loading ring.
  static bool endSlot(bool editing, bool loading, bool noisy, bool muted) {
    return !editing && (loading || noisy || muted);
  }

 private:
  void refresh();
  Browser& browser_;
  Preferences& prefs_;
  std::shared_ptr<Tab> tab_;
  std::function<void()> close_;
  bool live_ = false, hovering_ = false;
  Gtk::Widget* field_ = nullptr;
  Gtk::PopoverMenu menu_;
  RebuildGate gate_;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
