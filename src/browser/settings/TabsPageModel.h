#pragma once
#include "browser/settings/SettingsRow.h"

namespace tolva {

class Preferences;

// The Tabs page: the layout of the tab list and how tabs look and behave. The second row is one place
// that holds the bottom-strip switch, or the sidebar's hiding switch while the sidebar is on.
struct TabsPageModel {
  static SettingsCard rows(const Preferences& prefs);
};

}  // namespace tolva
