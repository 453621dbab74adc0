/*
 * Splits each call into a verb and a setting name, then works on the extension's stored overrides,
 * read afresh for every call. Set and clear write the whole object back and tell the owner's
 * listeners; a read answers the override if there is one, else the default.
 */
#include "browser/extension_calls/SettingCalls.h"

#include "browser/extension_models/ExtensionManager.h"

using nlohmann::json;

namespace tolva {

json SettingCalls::defaultSetting(const std::string& name) const {
  if (name == ExtensionSettingOverrides::passwordSaving) return savesPasswords_ ? savesPasswords_() : true;
  if (name == "privacy.network.webRTCIPHandlingPolicy") return "default";
  if (name == "privacy.websites.doNotTrackEnabled" || name == "privacy.websites.adMeasurementEnabled" ||
      name == "privacy.websites.fledgeEnabled" || name == "privacy.websites.topicsEnabled" ||
      name == "privacy.services.safeBrowsingExtendedReportingEnabled")
    return false;
  if (name == "proxy.settings") return {{"mode", "system"}};
  // Names not listed above count as switched on.
  return true;
}

void SettingCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const size_t colon = call.api.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= call.api.size()) return reply(nullptr, std::nullopt);
  // "setting.get:proxy.settings" has its colon at 11, giving the verb "setting.get" and the name
  // "proxy.settings".
  const std::string verb = call.api.substr(0, colon);
  const std::string name = call.api.substr(colon + 1);
  json overrides = overrides_.settings(call.extensionId);
  if (verb == "setting.set" || verb == "setting.clear") {
    const json& details = call.first();
    // A set without a value takes the other branch and clears the override.
    if (verb == "setting.set" && details.is_object() && details.contains("value"))
      overrides[name] = details["value"];
    else
      overrides.erase(name);
    // A failed store returns before the signal, so listeners hear only of stored changes.
    if (!overrides_.setSettings(overrides, call.extensionId)) return reply(nullptr, std::string(tooLarge));
    call.owner.changed().emit();
    return reply(nullptr, std::nullopt);
  }
  // Any verb other than set and clear is answered as a read.
  const auto found = overrides.find(name);
  if (found != overrides.end()) return reply({{"value", *found}, {"levelOfControl", controlled}}, std::nullopt);
  reply({{"value", defaultSetting(name)}, {"levelOfControl", controllable}}, std::nullopt);
}

}  // namespace tolva
