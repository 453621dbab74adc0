// What the address field's commands do beyond the field (its own state is AddressEntry's): the tab
// switcher and the sidebar.
#include "browser/Browser.h"
#include "core/Preferences.h"

namespace tolva {

void Browser::summon() {
  panels.close(PanelsModel::Panel::review);
  tabList.endTabEdit();
  address.openSwitcher();
}

void Browser::toggleSidebar() { prefs().sidebar.set(!prefs().sidebar.get()); }

}  // namespace tolva
