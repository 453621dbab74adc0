#pragma once
#include <string>

#include "browser/settings/SettingsFacts.h"
#include "browser/settings/SettingsRow.h"
#include "core/Engine.h"

namespace tolva {

class Preferences;

// The General page: default browser, search engine (with the user's own template while Custom is
// chosen), appearance, language and the page-behaviour switches.
struct GeneralPageModel {
  static SettingsCard rows(const Preferences& prefs, const SettingsFacts& facts);
  // The detail under "Search engine".
  static std::string engineDetail(Engine engine, const std::string& customTemplate);
  // The sample shown in the empty template field.
  static constexpr const char* templateSample = "https://example.com/search?q=%s";
};

}  // namespace tolva
