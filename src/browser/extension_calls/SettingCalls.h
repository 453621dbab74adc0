#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "extensions/ExtensionSettingOverrides.h"

namespace tolva {

class Defaults;

// Chrome's settings objects (chrome.privacy.*, chrome.proxy.settings): get, set and clear of one
// setting, as "setting.get:<name>", "setting.set:<name>" and "setting.clear:<name>". What an extension
// sets is its override, kept until it clears it or goes; the browser answers it back, and password
// saving switched off this way stops the browser's own offer while the extension is on.
class SettingCalls : public BrowserCallGroup {
 public:
  static constexpr const char* controlled = "controlled_by_this_extension";
  static constexpr const char* controllable = "controllable_by_this_extension";
  static constexpr const char* tooLarge = "Tolva keeps at most 16 KB of settings for one extension";

  // `savesPasswords`: the browser's own choice to offer saving passwords, the default of password saving.
  SettingCalls(Defaults& defaults, std::function<bool()> savesPasswords)
      : overrides_(defaults), savesPasswords_(std::move(savesPasswords)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // What a setting is when no extension changed it.
  nlohmann::json defaultSetting(const std::string& name) const;

 private:
  ExtensionSettingOverrides overrides_;
  std::function<bool()> savesPasswords_;
};

}  // namespace tolva
