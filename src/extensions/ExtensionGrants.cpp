/*
 * Combines the permissions a manifest declares with those stored per extension in the defaults,
 * and edits the stored part. Both edits read the whole list, change it in memory and write it back
 * under the same key; the manifest is only ever read.
 */
#include "extensions/ExtensionGrants.h"

#include "core/Defaults.h"

namespace tolva {

const std::set<std::string>& ExtensionGrants::withoutQuestion() {
  static const std::set<std::string> names = {"tabGroups", "sidePanel",     "offscreen",     "idle",
                                              "power",     "fontSettings",  "search",        "system.cpu",
                                              "system.memory", "system.display", "favicon"};
  return names;
}

std::vector<std::string> ExtensionGrants::manifestList(const nlohmann::json& manifest, const char* key) {
  std::vector<std::string> out;
  if (!manifest.is_object()) return out;
  const auto found = manifest.find(key);
  if (found == manifest.end() || !found->is_array()) return out;
  // Elements that are not strings are skipped one by one, so a single odd entry does not discard
  // the rest of the list.
  for (const auto& item : *found)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

std::vector<std::string> ExtensionGrants::list(const std::string& id) const {
  return store_.strings(keyFor(id)).value_or(std::vector<std::string>{});
}

std::set<std::string> ExtensionGrants::granted(const std::string& id, const nlohmann::json& manifest) const {
  std::set<std::string> out;
  for (auto& name : manifestList(manifest, "permissions")) out.insert(std::move(name));
  for (auto& name : list(id)) out.insert(std::move(name));
  return out;
}

void ExtensionGrants::grant(const std::vector<std::string>& names, const std::string& id) {
  // The set does both the sorting and the merging: granting "c" and "a" over a stored "b", "a"
  // stores "a", "b", "c".
  std::set<std::string> all(names.begin(), names.end());
  for (auto& name : list(id)) all.insert(std::move(name));
  store_.set(keyFor(id), std::vector<std::string>(all.begin(), all.end()));
}

void ExtensionGrants::remove(const std::set<std::string>& names, const std::string& id) {
  std::vector<std::string> kept;
  for (auto& name : list(id))
    if (!names.count(name)) kept.push_back(std::move(name));
  // Taking out the last name stores an empty list; the key itself stays.
  store_.set(keyFor(id), kept);
}

}  // namespace tolva
