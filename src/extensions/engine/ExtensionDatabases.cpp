/*
 * Turns an extension id into its paths on disk and keeps at most one open database object per id.
 * An id that fails the check gives an empty path, and open() and erase() stop on it before they
 * touch the map or the disk.
 */
#include "extensions/engine/ExtensionDatabases.h"

#include "core/Storage.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionID.h"

namespace tolva {

ExtensionDatabases::ExtensionDatabases(std::filesystem::path folder) : folder_(std::move(folder)) {}

ExtensionDatabases::~ExtensionDatabases() = default;

std::filesystem::path ExtensionDatabases::defaultFolder() { return Storage::supportFolder() / "Extension Storage"; }

std::filesystem::path ExtensionDatabases::file(const std::string& id) const {
  if (!ExtensionID::valid(id)) return {};
  return folder_ / (id + ".sqlite");
}

std::filesystem::path ExtensionDatabases::fileSystem(const std::string& id) const {
  if (!ExtensionID::valid(id)) return {};
  return folder_ / "File Systems" / id;
}

ExtensionDatabase* ExtensionDatabases::open(const std::string& id) {
  const auto path = file(id);
  if (path.empty()) return nullptr;
  auto& slot = open_[id];
  if (!slot) slot = std::make_unique<ExtensionDatabase>(path);
  return slot.get();
}

void ExtensionDatabases::close(const std::string& id) { open_.erase(id); }

bool ExtensionDatabases::erase(const std::string& id) {
  const auto path = file(id);
  if (path.empty()) return false;
  // The database object goes before its files do, so a pointer handed out by open() is dead from
  // here on.
  open_.erase(id);
  bool ok = true;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    // A file that does not exist is no error to remove(), so an absent companion still counts as
    // deleted.
    std::filesystem::remove(path.string() + suffix, ec);
    if (ec) ok = false;
  }
  std::error_code ec;
  std::filesystem::remove_all(fileSystem(id), ec);
  return ok && !ec;
}

}  // namespace tolva
