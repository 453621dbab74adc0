/*
 * Builds the Privacy page as two cards, one for blocking and site permissions and one for clearing
 * stored data. Switches and the interval come from the preferences; troubles, rule counts and
 * update progress come from the gathered facts. The status helpers test their cases in order of
 * urgency and return the first that applies, so a failure hides the ordinary wording. Some rows
 * come and go with the state, which means the card has to be built again after a change.
 */
#include "browser/settings/PrivacyPageModel.h"

#include <cmath>

#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"

namespace tolva {

// Each pair is an id and an English title. The id ends up in the row key and is looked up in the
// stored set of categories, so changing one would lose the user's choice for it; the title is
// translated only when the row is built.
const std::vector<std::pair<std::string, std::string>>& PrivacyPageModel::sponsorCategories() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"sponsor", "Sponsors"},         {"selfpromo", "Unpaid / self promo"}, {"interaction", "Subscribe reminders"},
      {"intro", "Intros"},             {"outro", "Endcards / credits"},      {"preview", "Preview / recap"},
      {"hook", "Hook / greeting"},     {"filler", "Filler tangents"},        {"music_offtopic", "Non-music in music videos"},
  };
  return table;
}

// 24 is daily, 168 is 7 × 24 for weekly, and 0 means updates happen only by hand. The positions
// must match the Daily, Weekly, Manual options in cards().
const std::vector<double>& PrivacyPageModel::intervals() {
  static const std::vector<double> hours = {24, 168, 0};
  return hours;
}

// A failure comes first, then the case of no rules, then the count with its source. In English, 5
// rules from a "bundled" list read "5 rules · bundled".
std::string PrivacyPageModel::blockingStatus(const SettingsFacts& facts) {
  if (facts.shieldTrouble) return *facts.shieldTrouble;
  if (facts.ruleCount < 1) return tr("uBlock Origin lists, blocked before they load");
  return trn("%lld rule", "%lld rules", static_cast<long long>(facts.ruleCount)) + " \u00b7 " + sourceWords(facts.listSource);
}

std::string PrivacyPageModel::sourceWords(const std::string& listSource) {
  // The list's source is kept as a word of the blocker's own ("bundled", "missing", "updated <date>").
  if (listSource == "bundled") return tr("bundled");
  if (listSource == "missing") return tr("missing");
  if (listSource == "updated") return tr("updated");
  // rfind with position 0 tests for a prefix only. "updated " is 8 characters long, so "updated
  // today" leaves "today" to be put into the translated phrase.
  if (listSource.rfind("updated ", 0) == 0) return tr("updated %@", {listSource.substr(8)});
  // A word not known here is shown as it came, untranslated.
  return listSource;
}

// An error hides a running download, and a download hides the rest. The manual interval is tested
// before the last update, so with 0 hours the time of that update is not shown.
std::string PrivacyPageModel::listStatus(double intervalHours, const SettingsFacts& facts) {
  if (facts.listsError) return *facts.listsError;
  if (facts.listsUpdating) return tr("Downloading from uBlock…");
  if (intervalHours == 0) return tr("Only when you press Update");
  if (facts.listsUpdatedAgo) return tr("Last updated %@", {*facts.listsUpdatedAgo});
  return tr("Uses the lists shipped with Tolva until the first update");
}

std::vector<SettingsCard> PrivacyPageModel::cards(const Preferences& prefs, const SettingsFacts& facts) {
  using Control = SettingsRow::Control;
  SettingsCard first;
  SettingsRow block{tr("Block ads and trackers"), blockingStatus(facts), Control::toggle, prefs.shielded.key()};
  block.on = prefs.shielded.get();
  first.push_back(block);
  if (facts.shieldTrouble) {
    // The failure text is also the detail of the switch above, through blockingStatus(); this row
    // adds what it means and the way to retry.
    SettingsRow trouble{*facts.shieldTrouble, tr("Nothing is being blocked until this clears — try again, or restart Tolva"),
                        Control::button, "shieldRetry"};
    trouble.label = tr("Try again");
    first.push_back(trouble);
  }
  // The key stays "updateLists" while a download runs; only the control turns from a button into a
  // progress display.
  SettingsRow lists{tr("Filter lists"), listStatus(prefs.shieldListHours.get(), facts),
                    facts.listsUpdating ? Control::progress : Control::button, "updateLists"};
  lists.label = tr("Update now");
  first.push_back(lists);
  SettingsRow interval{tr("Check for list updates"),
                       tr("How often Tolva re-downloads EasyList, EasyPrivacy and uBlock’s own filters"), Control::choice,
                       prefs.shieldListHours.key()};
  interval.options = {tr("Daily"), tr("Weekly"), tr("Manual")};
  // Compares with a small tolerance because the hours are floating point. A stored value outside
  // the list, such as 48, leaves chosen empty and no segment marked.
  for (size_t i = 0; i < intervals().size(); ++i)
    if (std::abs(intervals()[i] - prefs.shieldListHours.get()) < 1e-9) interval.chosen = static_cast<int>(i);
  first.push_back(interval);
  // Pausing makes sense only for a known, non-empty host while blocking is switched on and
  // working, so the row is left out otherwise.
  if (facts.currentHost && !facts.currentHost->empty() && prefs.shielded.get() && !facts.shieldTrouble) {
    SettingsRow pause{tr("Block on %@", {*facts.currentHost}), tr("Turn off here if the site breaks — the page reloads"),
                      Control::toggle, "shield.pause"};
    // The switch means "block here", the reverse of the stored set: a host found in pausedHosts
    // shows it off.
    pause.on = facts.pausedHosts.count(*facts.currentHost) == 0;
    first.push_back(pause);
  }
  SettingsRow sponsor{tr("SponsorBlock"), tr("Skip crowd-sourced sponsored segments on YouTube"), Control::toggle,
                      prefs.sponsorBlock.key()};
  sponsor.on = prefs.sponsorBlock.get();
  first.push_back(sponsor);
  if (prefs.sponsorBlock.get())
    for (const auto& [id, title] : sponsorCategories()) {
      // The key joins "sponsor." and the id, so "intro" gives "sponsor.intro". These rows appear
      // only while SponsorBlock is on, but the stored categories are not touched when it is off.
      SettingsRow category{tr(title), tr("Auto-skip this kind of segment"), Control::toggle, "sponsor." + id};
      category.on = prefs.sponsorCategories.get().count(id) > 0;
      first.push_back(category);
    }
  SettingsRow ads{tr("Block YouTube ads"), tr("Skip YouTube’s own in-player ads — separate from SponsorBlock"),
                  Control::toggle, prefs.youtubeAds.key()};
  ads.on = prefs.youtubeAds.get();
  first.push_back(ads);
  SettingsRow capture{tr("Camera and microphone"), tr("What each site was allowed or refused"), Control::button,
                      "forgetCapture"};
  capture.label = tr("Forget choices");
  first.push_back(capture);

  SettingsCard second;
  SettingsRow history{tr("History"), tr("Every address you have been to"), Control::button, "clearHistory"};
  history.label = tr("Clear");
  SettingsRow cookies{tr("Cookies and sign-ins"), tr("Signs you out of every site"), Control::button, "signOut"};
  cookies.label = tr("Sign out of everything");
  SettingsRow cache{tr("Cache"), tr("Only what was fetched to draw pages"), Control::button, "clearCache"};
  cache.label = tr("Clear");
  second = {history, cookies, cache};
  return {first, second};
}

}  // namespace tolva
