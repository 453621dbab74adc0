#pragma once
#include <filesystem>
#include <string>

#include "browser/settings/SettingsRow.h"

namespace tolva {

class Preferences;

// The Downloads page: where downloads go, and whether each one asks.
struct DownloadsPageModel {
  static SettingsCard rows(const Preferences& prefs, const std::filesystem::path& home);
  // The folder as shown: the home folder written "~" where it leads the path, and only there.
  static std::string shownPath(const std::filesystem::path& folder, const std::filesystem::path& home);
};

}  // namespace tolva
