#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>
#include <sigc++/connection.h>

#include "strip/PillFace.h"
#include "strip/ReadingFill.h"
#include "strip/PressedRebuildGate.h"

namespace tolva {

class Browser;
class PillTitle;
class Preferences;
class Spinner;
class Tab;

// One tab of the strip: its pinned, compact or wide face, the in-place address field while it is edited,
// clicks, middle click, the close button and the context menu.
class TabPill : public Gtk::Box {
 public:
  // A preview pill (a neighbouring space during a swipe) takes no input.
  TabPill(Browser& browser, Preferences& prefs, std::shared_ptr<Tab> tab, std::function<void()> close, bool preview);
  ~TabPill() override;

  void setLive(bool live);
  void setWidths(double width, double room);
  const std::shared_ptr<Tab>& tab() const { return tab_; }
  PillFace::Input input() const;
  // The reading fill as drawn now (0…1), for the state report.
  double readingShown() const { return readingBar_ ? reading_.shown() : 0; }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  void refresh();
  void clicked(int presses);
  Browser& browser_;
  Preferences& prefs_;
  std::shared_ptr<Tab> tab_;
  std::function<void()> close_;
  bool preview_;
  bool live_ = false, hovering_ = false;
  double width_ = 186, room_ = 340;
  Gtk::Widget* field_ = nullptr;
  // What a load changes in place, without building the pill again: the title and the busy mark.
  PillTitle* title_ = nullptr;
  Spinner* spinner_ = nullptr;
  Gtk::PopoverMenu menu_;
  PressedRebuildGate gate_;
  ReadingFill reading_{*this};
  bool readingBar_ = false;
  // What the children were last built from: a refresh that would build the same keeps them, so a load's
  // many announcements (most of them repeating a value) cost no new widgets and no redraw.
  struct Built {
    PillFace::Kind kind;
    bool mark, showsSpeaker, editing, pinEditing, icons, loading, hovering, asleep, bench, secret;
    double closeSlot;
    std::string letter;
    std::optional<std::string> pin;
    const void* icon;
    bool operator==(const Built&) const = default;
  };
  void build(const PillFace& face, const PillFace::Input& in, const Built& built);
  std::optional<Built> built_;
  std::string tooltip_;
  std::string look_;  // the "live" or "pinned" class, or none
  std::vector<sigc::connection> watch_;
};

}  // namespace tolva
