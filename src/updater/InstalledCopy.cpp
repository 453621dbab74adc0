#include "updater/InstalledCopy.h"

#include <unistd.h>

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
  // The swap renames the folder inside its parent: both must be ours to change.
  else if (!copy.manifest->updatesItself || ::access(folder.parent_path().c_str(), W_OK) != 0 ||
           ::access(folder.c_str(), W_OK) != 0)
    copy.kind = Kind::system;
  else copy.kind = Kind::ownFolder;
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

void InstalledCopy::removeLeftoverOldCopy() const {
  if (folder.empty()) return;
  const fs::path old = oldCopy();
  std::error_code ec;
  if (!fs::is_directory(old, ec)) return;
  auto theirs = readManifest(old);
  // Another application's folder, or one we cannot read, is never removed.
  if (!theirs || !manifest || theirs->id != manifest->id) return;
  fs::remove_all(old, ec);
}

}  // namespace tolva
