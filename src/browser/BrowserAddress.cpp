// What the address field's commands do beyond the field (its own state is AddressEntry's): the tab
// switcher.
#include "browser/Browser.h"

namespace tolva {

void Browser::summon() {
  panels.close(PanelsModel::Panel::review);
  tabList.endTabEdit();
  address.openSwitcher();
}

}  // namespace tolva
