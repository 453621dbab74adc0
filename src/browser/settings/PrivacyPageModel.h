#pragma once
#include <string>
#include <utility>
#include <vector>

#include "browser/settings/SettingsFacts.h"
#include "browser/settings/SettingsRow.h"

namespace tolva {

class Preferences;

// The Privacy page: blocking and its lists, the pause for the current site, SponsorBlock and its
// categories, the video-ad skipper, camera and microphone choices, and the clearing buttons.
struct PrivacyPageModel {
  static std::vector<SettingsCard> cards(const Preferences& prefs, const SettingsFacts& facts);
  static std::string blockingStatus(const SettingsFacts& facts);
  // Where the block list came from, in the interface language.
  static std::string sourceWords(const std::string& listSource);
  static std::string listStatus(double intervalHours, const SettingsFacts& facts);
  // SponsorBlock's category names with their shown titles (English), in display order.
  static const std::vector<std::pair<std::string, std::string>>& sponsorCategories();
  // The interval choices in hours, in display order.
  static const std::vector<double>& intervals();
};

}  // namespace tolva
