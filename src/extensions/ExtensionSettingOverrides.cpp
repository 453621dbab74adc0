/*
 * Stores each extension's setting overrides as one JSON object in the defaults and works out from
 * them who holds password saving. Writes replace the whole object, after dropping nulls and
 * checking its size.
 */
#include "extensions/ExtensionSettingOverrides.h"

#include "core/Defaults.h"

namespace tolva {

nlohmann::json ExtensionSettingOverrides::settings(const std::string& id) const {
  auto stored = store_.object(keyFor(id));
  if (!stored || !stored->is_object()) return nlohmann::json::object();
  return *stored;
}

bool ExtensionSettingOverrides::setSettings(const nlohmann::json& settings, const std::string& id) {
  nlohmann::json kept = nlohmann::json::object();
  if (settings.is_object())
    for (const auto& [name, value] : settings.items())
      if (!value.is_null()) kept[name] = value;
  if (kept.empty()) {
    store_.remove(keyFor(id));
    return true;
  }
  // The size is that of compact JSON, with invalid UTF-8 replaced so that dump does not throw;
  // exactly maxBytes still fits.
  if (kept.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size() > maxBytes) return false;
  store_.set(keyFor(id), std::move(kept));
  return true;
}

std::optional<std::string> ExtensionSettingOverrides::passwordSavingOwner(const std::vector<Candidate>& installed) const {
  for (const auto& record : installed) {
    if (!record.enabled) continue;
    const auto overrides = settings(record.id);
    auto found = overrides.find(passwordSaving);
    // The type is checked first because get<bool> throws on any other kind of value.
    if (found != overrides.end() && found->is_boolean() && !found->get<bool>()) return record.name;
  }
  return std::nullopt;
}

}  // namespace tolva
