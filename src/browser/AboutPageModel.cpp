/*
 * Builds the About page as three cards: a website row, a feedback row and the shortcut list. The
 * two button rows carry an action name such as openWebsite; nothing is opened or sent here.
 */
#include "browser/AboutPageModel.h"

#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

SettingsCard AboutPageModel::shortcuts() {
  // The key names stay as written in every language.
  static const std::vector<std::pair<const char*, const char*>> table = {
      {"Ctrl+L", "Address"},
      {"Ctrl+K", "Switch tab"},
      {"Ctrl+T  Ctrl+W  Shift+Ctrl+T", "New, close, reopen tab"},
      {"Shift+Ctrl+V", "Paste and go"},
      {"Shift+Ctrl+C", "Copy address"},
      {"Ctrl+Tab  Ctrl+1–9", "Next tab, a tab by its place"},
      {"Shift+Ctrl+S", "Tabs in a sidebar"},
      {"Ctrl+S", "Fold the sidebar away"},
      {"Shift+Ctrl+R", "Reading mode"},
      {"Shift+Ctrl+H", "Hide something on this site"},
      {"Shift+Ctrl+P", "Float the video"},
  };
  SettingsCard card;
  // The table holds the English texts and is built once, but tr runs at every call, so the words
  // are not fixed by the language of the first one.
  for (const auto& [keys, does] : table) card.push_back({tr(does), keys, SettingsRow::Control::keys});
  return card;
}

std::vector<SettingsCard> AboutPageModel::cards(const Preferences& prefs, const SettingsFacts& facts) {
  SettingsRow site{tr("Website"), websiteHost, SettingsRow::Control::button, "openWebsite"};
  site.label = tr("Open");
  SettingsRow feedback{tr("Found something wrong?"), tr("Opens a draft with the version already in it"),
                       SettingsRow::Control::button, "sendFeedback"};
  feedback.label = tr("Send Feedback");
  return {{site}, {feedback}, shortcuts()};
}

}  // namespace tolva
