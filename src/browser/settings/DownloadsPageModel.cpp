#include "browser/settings/DownloadsPageModel.h"

#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

std::string DownloadsPageModel::shownPath(const std::filesystem::path& folder, const std::filesystem::path& home) {
  std::string path = folder.lexically_normal().string();
  std::string base = home.lexically_normal().string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.empty() || base == "/") return path;
  // Only a whole leading folder name counts: /home/ann is no prefix of /home/anna.
  if (path == base) return "~";
  if (path.compare(0, base.size(), base) == 0 && path.size() > base.size() && path[base.size()] == '/')
    return "~" + path.substr(base.size());
  return path;
}

SettingsCard DownloadsPageModel::rows(const Preferences& prefs, const std::filesystem::path& home) {
  SettingsRow folder{tr("Save to"), shownPath(prefs.downloads.get(), home), SettingsRow::Control::button,
                     "chooseFolder"};
  folder.label = tr("Change…");
  SettingsRow ask{tr("Ask where to save each file"), "", SettingsRow::Control::toggle, prefs.asksWhereToSave.key()};
  ask.on = prefs.asksWhereToSave.get();
  return {folder, ask};
}

}  // namespace tolva
