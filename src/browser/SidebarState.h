#pragma once
#include "core/Published.h"

namespace tolva {

class Browser;
class Preferences;

// The sidebar as the window shows it: folded away, shown for the moment while folded, and the switch
// between tabs in a sidebar and tabs in a strip.
class SidebarState {
 public:
  explicit SidebarState(Browser& browser);
  SidebarState(const SidebarState&) = delete;
  SidebarState& operator=(const SidebarState&) = delete;

  Published<bool> folded{false};   // sidebar folded away
  Published<bool> peeking{false};  // folded sidebar shown for the moment

  // Tabs in a sidebar, or in a strip across the top.
  void toggleMode();
  // The sidebar starts folded when it folds itself ("sidebar.hides"), and folds or unfolds as that
  // setting or the choice of sidebar changes.
  void follow(Preferences& prefs);

 private:
  Browser& browser_;
};

}  // namespace tolva
