#pragma once
#include <functional>

#include "core/Timer.h"

namespace tolva {

class Clock;

// The folded tab list's edge watch: resting the pointer at the window's leading edge (sidebar) or top
// edge (tab bar) reveals the list over the page after a short wait; leaving it hides it again a little
// later. Pure timing and geometry; the window feeds pointer positions and shows what `peeking` says.
class EdgeReveal {
 public:
  static constexpr double edgeZone = 6;
  static constexpr double revealDelay = 0.15;
  static constexpr double hideDelay = 0.3;
  static constexpr double stripHeight = 52;

  struct Mode {
    bool sidebar = false;    // the list is a sidebar (else a tab bar)
    bool sideHides = false;  // the sidebar folds itself ("sidebar.hides")
    double sideWidth = 240;
  };

  explicit EdgeReveal(Clock& clock);

  // Inputs.
  void setFolded(bool folded);       // the list is folded and the current page is not immersed
  void setMode(Mode mode) { mode_ = mode; }
  void setEditingTab(bool editing);  // a tab is being edited in place
  // What stands between the window's top edge and the tab bar's place (the title row): the tab bar's
  // edge zone is at the window's top edge, and the bar counts from there.
  void setTopRoom(double room) { topRoom_ = room; }
  // Which window is topmost under the pointer: this one, another of ours (a menu or popover), or none of ours.
  enum class Topmost { thisWindow, ours, foreign };

  // A pointer motion: its position in window coordinates (origin top-left), the window's size, and which
  // window is topmost under it.
  void pointerMoved(double x, double y, double width, double height, Topmost topmost);

  bool folded() const { return folded_; }
  bool peeking() const { return peeking_; }
  bool inside() const { return inside_; }
  bool arriving() const { return arriving_.pending(); }
  bool leaving() const { return leaving_.pending(); }

  std::function<void(bool)> peekingChanged;

  void setPeeking(bool peeking);

 private:
  void hover(bool over);
  void scheduleArrive();

  Clock& clock_;
  Mode mode_;
  bool folded_ = false;
  bool peeking_ = false;
  bool inside_ = false;
  bool editingTab_ = false;
  double topRoom_ = 0;
  Timer arriving_;
  Timer leaving_;
};

}  // namespace tolva
