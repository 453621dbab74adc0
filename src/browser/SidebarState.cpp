#include "browser/SidebarState.h"

#include "browser/Browser.h"
#include "core/Preferences.h"

namespace tolva {

SidebarState::SidebarState(Browser& browser) : browser_(browser) {}

void SidebarState::toggleMode() { browser_.prefs().sidebar.set(!browser_.prefs().sidebar.get()); }

}  // namespace tolva
