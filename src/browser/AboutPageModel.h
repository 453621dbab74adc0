#pragma once
#include <string>
#include <vector>

#include "browser/SettingsFacts.h"
#include "browser/SettingsRow.h"

namespace tolva {

class Preferences;

// The About page: the website and feedback rows, then the shortcut list. (The update rows wait for the
// updater.)
struct AboutPageModel {
  static std::vector<SettingsCard> cards(const Preferences& prefs, const SettingsFacts& facts);
  // The shortcuts a person most needs, as this program's keys: what they do, translated, and the keys.
  static SettingsCard shortcuts();
  static constexpr const char* websiteHost = "tolva.app";
};

}  // namespace tolva
