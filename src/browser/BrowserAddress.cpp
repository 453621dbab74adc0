// What the address field's commands do beyond the field (its own state is AddressEntry's): the tab
// switcher, the sidebar, and clearing history and website data.
#include "browser/Browser.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "places/History.h"

namespace tolva {

void Browser::summon() {
  panels.close(PanelsModel::Panel::review);
  tabList.endTabEdit();
  address.openSwitcher();
}

void Browser::toggleSidebar() { prefs().sidebar.set(!prefs().sidebar.get()); }

void Browser::clearHistory() {
  if (history) history->clear();  // written at once: a cleared history must survive quitting right away
  announce(tr("History cleared"));
}

// The removals finish inside the engine; the announcement does not wait for them.
void Browser::signOutEverywhere() {
  if (eraseWebsiteData) eraseWebsiteData(true);
  announce(tr("Signed out of everything"));
}

void Browser::clearCache() {
  if (eraseWebsiteData) eraseWebsiteData(false);
  announce(tr("Cache cleared"));
}

}  // namespace tolva
