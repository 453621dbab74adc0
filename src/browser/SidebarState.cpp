#include "browser/SidebarState.h"

#include "browser/Browser.h"
#include "core/Preferences.h"

namespace tolva {

SidebarState::SidebarState(Browser& browser) : browser_(browser) {}

void SidebarState::toggleMode() { browser_.prefs().sidebar.set(!browser_.prefs().sidebar.get()); }

void SidebarState::follow(Preferences& prefs) {
  folded.set(prefs.sidebar.get() && prefs.sideHides.get());
  // Both signals fire before the value is stored: each acts on its argument and the other's stored value.
  prefs.sidebar.changed.connect(sigc::track_obj([this, &prefs](const bool& sidebar) {
    peeking.set(false);
    folded.set(sidebar && prefs.sideHides.get());
  }, browser_));
  prefs.sideHides.changed.connect(sigc::track_obj([this, &prefs](const bool& hides) {
    if (!prefs.sidebar.get()) return;  // the tab bar folds only by hand
    peeking.set(false);
    folded.set(hides);
  }, browser_));
}

}  // namespace tolva
