#pragma once
#include <vector>

#include "browser/settings/SettingsFacts.h"
#include "browser/settings/SettingsRow.h"

namespace tolva {

class Preferences;

// The Passwords page: the way into the passwords panel, the switches for saving, filling and passkeys,
// the sites told never to ask, and importing.
struct PasswordsPageModel {
  static std::vector<SettingsCard> cards(const Preferences& prefs, const SettingsFacts& facts);
};

}  // namespace tolva
