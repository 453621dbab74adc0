#include "browser/settings/AboutPageModel.h"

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
  for (const auto& [keys, does] : table) card.push_back({tr(does), keys, SettingsRow::Control::keys});
  return card;
}

std::string AboutPageModel::checkedAgo(double seconds) {
  const long minutes = seconds > 0 ? static_cast<long>(seconds / 60) : 0;
  if (minutes < 1) return tr("just now");
  if (minutes < 60) return trn("%d minute ago", "%d minutes ago", minutes);
  const long hours = minutes / 60;
  if (hours < 24) return trn("%d hour ago", "%d hours ago", hours);
  const long days = hours / 24;
  if (days == 1) return tr("yesterday");
  if (days < 7) return trn("%d day ago", "%d days ago", days);
  if (days < 14) return tr("last week");
  return trn("%d week ago", "%d weeks ago", days / 7);
}

SettingsRow AboutPageModel::updateRow(const SettingsFacts::Update& update) {
  using Control = SettingsRow::Control;
  using Step = Updater::Step;
  if (update.kind == InstalledCopy::Kind::system)
    return {tr("Updates"), tr("Your system's package manager keeps this Tolva up to date — it doesn't update itself"),
            Control::none};
  if (update.kind == InstalledCopy::Kind::unwritable)
    return {tr("Updates"),
            tr("This Tolva updates itself, but it can't write to %@ — it stays as it is until that folder can be written",
               {update.unwritableFolder}),
            Control::none};
  if (update.kind == InstalledCopy::Kind::buildFolder)
    return {tr("Updates"), tr("This Tolva runs from the folder it was built in and doesn't update itself"), Control::none};
  const auto& release = update.stage.release;
  const std::string version = release ? release->version : "";
  auto detail = [&release](const char* fixed) { return release && release->notes ? *release->notes : tr(fixed); };
  SettingsRow row;
  switch (update.stage.step) {
    case Step::fetching:
      row = {tr("Tolva %@ is downloading…", {version}), detail("Quietly, in the background — nothing you have set is touched"),
             Control::progress};
      break;
    case Step::ready:
      row = {tr("Tolva %@ is ready", {version}), detail("It's there the next time you open Tolva"), Control::prominent,
             "relaunch"};
      row.label = tr("Relaunch now");
      break;
    case Step::offered:
      if (!update.failure) {
        row = {tr("Tolva %@ is out", {version}), detail("Download it and unpack it by hand, the same as the first time"),
               Control::prominent, "downloadRelease"};
        row.label = tr("Download");
        break;
      }
      row = {tr("Tolva %@ wasn't installed", {version}), Updater::describe(*update.failure), Control::button};
      switch (*update.failure) {
        case Updater::Failure::download:
          row.key = "retryUpdate";
          row.label = tr("Try again");
          break;
        case Updater::Failure::notPlaced:
          // The release itself is sound: by hand it can still go in.
          row.key = "downloadRelease";
          row.label = tr("Download");
          break;
        default:
          // What came is not to be trusted: nothing of it is offered, only a new look at the feed.
          row.key = "checkUpdates";
          row.label = update.checking ? tr("Checking…") : tr("Check now");
          row.enabled = !update.checking;
          break;
      }
      break;
    case Step::waiting:
      row = {tr("Tolva %@ is out", {version}), detail("Checked and put in place when you press Install"),
             Control::prominent, "installUpdate"};
      row.label = tr("Install");
      break;
    case Step::none:
      row = {tr("Updates"),
             update.failure     ? Updater::describe(*update.failure)
             : update.checkedAgo ? tr("Checked %@ — once a day on its own", {*update.checkedAgo})
                                 : tr("Checked once a day on its own"),
             Control::button, "checkUpdates"};
      row.label = update.checking ? tr("Checking…") : tr("Check now");
      row.enabled = !update.checking;
      break;
  }
  return row;
}

std::vector<SettingsCard> AboutPageModel::cards(const Preferences& prefs, const SettingsFacts& facts) {
  SettingsRow site{tr("Website"), websiteHost, SettingsRow::Control::button, "openWebsite"};
  site.label = tr("Open");
  SettingsCard updates{updateRow(facts.update)};
  // Only a copy that updates itself has anything to switch.
  if (facts.update.kind == InstalledCopy::Kind::ownFolder) {
    // The detail says what the switch does as it stands now.
    SettingsRow automatic{tr("Install updates on its own"),
                          prefs.installsUpdates.get()
                              ? tr("On, Tolva looks once a day and installs a new version by itself")
                              : tr("Off, Tolva still looks once a day and tells you, and installs only when you press Install"),
                          SettingsRow::Control::toggle, prefs.installsUpdates.key()};
    automatic.on = prefs.installsUpdates.get();
    updates.push_back(automatic);
  }
  SettingsRow feedback{tr("Found something wrong?"), tr("Opens a draft with the version already in it"),
                       SettingsRow::Control::button, "sendFeedback"};
  feedback.label = tr("Send Feedback");
  updates.push_back(feedback);
  return {{site}, updates, shortcuts()};
}

}  // namespace tolva
