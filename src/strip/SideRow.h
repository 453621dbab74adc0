#pragma once
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>
#include <sigc++/connection.h>

#include "strip/ReadingFill.h"
#include "strip/PressedRebuildGate.h"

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
  // The reading fill as drawn now (0…1), for the state report.
  double readingShown() const { return shows() ? reading_.shown() : 0; }

  // The row ends with the sound button or the loading ring.
  static bool endSlot(bool editing, bool loading, bool noisy, bool muted) {
    return !editing && (loading || noisy || muted);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void refresh();
  // The selected row shows its reading progress unless the setting is off.
  bool shows() const;
  Browser& browser_;
  Preferences& prefs_;
  std::shared_ptr<Tab> tab_;
  std::function<void()> close_;
  bool live_ = false, hovering_ = false;
  Gtk::Widget* field_ = nullptr;
  Gtk::PopoverMenu menu_;
  PressedRebuildGate gate_;
  ReadingFill reading_{*this};
  // What the children were last built from: a refresh that would build the same keeps them.
  struct Built {
    bool editing, loading, noisy, muted, icons, blank, hovering, bench, secret;
    std::string title, letter;
    const void* icon;
    bool operator==(const Built&) const = default;
  };
  std::optional<Built> built_;
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
