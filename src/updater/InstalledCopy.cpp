#include "updater/InstalledCopy.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TolvaPaths.h"
#include "core/Storage.h"
#include "updater/ReleaseFeed.h"

namespace tolva {

namespace fs = std::filesystem;

std::optional<InstalledCopy::Manifest> InstalledCopy::readManifest(const fs::path& folder) {
  std::ifstream in(folder / manifestName, std::ios::binary);
  if (!in) return std::nullopt;
  const auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object() || !doc.contains("id") || !doc["id"].is_string()) return std::nullopt;
  Manifest manifest;
  manifest.id = doc["id"].get<std::string>();
  if (doc.contains("version") && doc["version"].is_string()) manifest.version = doc["version"].get<std::string>();
  if (doc.contains("build")) {
    const auto& build = doc["build"];
    if (build.is_number_integer()) manifest.build = build.get<std::int64_t>();
    else if (build.is_string()) manifest.build = ReleaseFeed::buildFromText(build.get<std::string>()).value_or(0);
  }
  if (doc.contains("updates") && doc["updates"].is_string()) manifest.updatesItself = doc["updates"] != "system";
  return manifest;
}

InstalledCopy InstalledCopy::at(const fs::path& folder) {
  InstalledCopy copy;
  copy.folder = folder;
  copy.manifest = readManifest(folder);
  if (!copy.manifest) copy.kind = Kind::buildFolder;
  else if (!copy.manifest->updatesItself) copy.kind = Kind::system;
  // The swap renames the folder inside its parent: both must be ours to change.
  else if (::access(folder.parent_path().c_str(), W_OK) != 0) {
    copy.kind = Kind::unwritable;
    copy.unwritableFolder = folder.parent_path();
  } else if (::access(folder.c_str(), W_OK) != 0) {
    copy.kind = Kind::unwritable;
    copy.unwritableFolder = folder;
  } else copy.kind = Kind::ownFolder;
  return copy;
}

InstalledCopy InstalledCopy::running() {
  const fs::path program = Storage::program();
  return at(program.empty() ? fs::path() : program.parent_path());
}

std::string InstalledCopy::version() const {
  if (manifest && !manifest->version.empty()) return manifest->version;
  return TOLVA_VERSION;
}

std::int64_t InstalledCopy::build() const { return manifest ? manifest->build : 0; }

fs::path InstalledCopy::oldCopy() const { return folder.parent_path() / (folder.filename().string() + oldSuffix); }

fs::path InstalledCopy::goingCopy() const {
  return folder.parent_path() / ("." + folder.filename().string() + oldSuffix + "-removing");
}

void InstalledCopy::removeLeftoverOldCopy(const std::function<void(const char*)>& reached) const {
  if (folder.empty()) return;
  const fs::path old = oldCopy(), going = goingCopy();
  std::error_code ec;
  // What a removal cut short left: only ever an old copy of ours, renamed before it went.
  if (fs::is_directory(fs::symlink_status(going, ec))) fs::remove_all(going, ec);
  if (!fs::is_directory(old, ec)) return;
  auto theirs = readManifest(old);
  // Another application's folder, or one we cannot read, is never removed.
  if (!theirs || !manifest || theirs->id != manifest->id) return;
  // Out of the way in one rename before anything in it is deleted, so a removal stopped halfway (a kill,
  // a session ending on a slow file system) leaves no half copy under the old name for the next swap to
  // trip over.
  if (::rename(old.c_str(), going.c_str()) != 0) return;
  if (reached) reached("removing");
  fs::remove_all(going, ec);
}

}  // namespace tolva
