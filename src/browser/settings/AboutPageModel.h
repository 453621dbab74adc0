#pragma once
#include <string>
#include <vector>

#include "browser/settings/SettingsFacts.h"
#include "browser/settings/SettingsRow.h"

namespace tolva {

class Preferences;

// The About page: the website row, the updater's rows with the one action that fits its stage, the
// automatic-install switch and the feedback row, then the shortcut list.
struct AboutPageModel {
  static std::vector<SettingsCard> cards(const Preferences& prefs, const SettingsFacts& facts);
  // The shortcuts a person most needs, as this program's keys: what they do, translated, and the keys.
  static SettingsCard shortcuts();
  // The first update row: what the updater is doing and the action for it. A copy that does not update
  // itself says why, with no action.
  static SettingsRow updateRow(const SettingsFacts::Update& update);
  // How long ago the feed was last read, in whole words ("5 minutes ago", "yesterday"), for the update row.
  static std::string checkedAgo(double seconds);
  static constexpr const char* websiteHost = "tolva.app";
};

}  // namespace tolva
