#include "extensions/InstalledExtensions.h"

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/JsonText.h"
#include "core/Storage.h"
#include "extensions/ExtensionsFolder.h"

using nlohmann::json;

namespace tolva {

InstalledExtensions::InstalledExtensions(std::filesystem::path file) : file_(std::move(file)) {}

std::optional<InstalledExtension> InstalledExtensions::decode(const json& object) {
  if (!object.is_object()) return std::nullopt;
  auto string = [&](const char* key) -> std::optional<std::string> {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto boolean = [&](const char* key) -> std::optional<bool> {
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
  };
  InstalledExtension record;
  auto id = string("id"), name = string("name"), version = string("version");
  auto enabled = boolean("enabled"), fromStore = boolean("fromStore");
  if (!id || !name || !version || !enabled || !fromStore) return std::nullopt;
  // Every path is made from the id: a record whose id is no id is as unreadable as a missing key.
  if (!ExtensionsFolder::isValidId(*id)) return std::nullopt;
  auto permissions = object.find("permissions");
  if (permissions == object.end() || !permissions->is_array()) return std::nullopt;
  for (const auto& entry : *permissions) {
    if (!entry.is_string()) return std::nullopt;
    record.permissions.push_back(entry.get<std::string>());
  }
  // Optional keys: absent or null mean no value; anything else must have the right type.
  if (auto it = object.find("pinned"); it != object.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    record.pinned = it->get<bool>();
  }
  if (auto it = object.find("source"); it != object.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    record.source = it->get<std::string>();
  }
  record.id = *id;
  record.name = *name;
  record.version = *version;
  record.enabled = *enabled;
  record.fromStore = *fromStore;
  return record;
}

json InstalledExtensions::encode(const InstalledExtension& record) {
  json object = {{"id", record.id},           {"name", record.name},
                 {"version", record.version}, {"enabled", record.enabled},
                 {"fromStore", record.fromStore}, {"permissions", record.permissions}};
  if (record.pinned) object["pinned"] = *record.pinned;
  if (record.source) object["source"] = *record.source;
  return object;
}

std::vector<InstalledExtension> InstalledExtensions::read() {
  setAside_.reset();
  stuck_ = false;
  AtomicFile::Refusal refusal = AtomicFile::Refusal::failed;
  auto bytes = AtomicFile::read(file_, AtomicFile::defaultLimit, &refusal);
  if (!bytes && refusal == AtomicFile::Refusal::missing) return {};
  std::vector<InstalledExtension> records;
  // A FIFO, a device, a folder or an oversized file in its place is set aside like bad JSON.
  json document = bytes ? JsonText::parse(*bytes) : json(json::value_t::discarded);
  bool readable = document.is_array();
  if (readable) {
    for (const auto& object : document) {
      auto record = decode(object);
      if (!record) {
        readable = false;
        break;
      }
      records.push_back(std::move(*record));
    }
  }
  if (readable) return records;
  // The extensions' folders are still there; keeping the file lets their records be recovered.
  setAside_ = Storage::quarantine(file_);
  // When it could not be moved, saving over it would lose it: saves stay refused.
  stuck_ = !setAside_;
  return {};
}

bool InstalledExtensions::write(const std::vector<InstalledExtension>& records) const {
  if (stuck_) return false;
  AtomicFile::ensureFolder(file_.parent_path());
  json array = json::array();
  for (const auto& record : records) array.push_back(encode(record));
  return AtomicFile::write(file_, array.dump()).ok();
}

}  // namespace tolva
