#include "updater/InstalledCopy.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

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

std::string InstalledCopy::installNameOf(const std::string& versionName) {
  const auto mark = versionName.rfind(".v");
  if (versionName.size() < 2 || versionName[0] != '.' || mark == std::string::npos || mark < 2 ||
      mark + 2 == versionName.size())
    return {};
  for (auto i = mark + 2; i < versionName.size(); ++i)
    if (versionName[i] < '0' || versionName[i] > '9') return {};
  return versionName.substr(1, mark - 1);
}

InstalledCopy InstalledCopy::at(const fs::path& folder) {
  InstalledCopy copy;
  copy.folder = folder;
  copy.copy = folder;
  std::error_code ec;
  // A program that links to "../.<name>.v<build>/tolva": that copy runs. Any other link is not ours to follow.
  if (const fs::path program = folder / programName; fs::is_symlink(fs::symlink_status(program, ec))) {
    const fs::path target = fs::read_symlink(program, ec);
    const fs::path version = target.parent_path();
    if (!ec && target.filename() == programName && version.parent_path() == ".." &&
        installNameOf(version.filename().string()) == folder.filename().string())
      copy.copy = folder.parent_path() / version.filename();
  }
  copy.manifest = readManifest(copy.copy);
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
  if (program.empty()) return at({});
  const fs::path runs = program.parent_path();
  // Run through the folder's link: the install is that folder.
  if (const std::string name = installNameOf(runs.filename().string()); !name.empty()) {
    InstalledCopy linked = at(runs.parent_path() / name);
    if (linked.copy == runs) return linked;
  }
  return at(runs);
}

std::string InstalledCopy::version() const {
  if (manifest && !manifest->version.empty()) return manifest->version;
  return TOLVA_VERSION;
}

std::int64_t InstalledCopy::build() const { return manifest ? manifest->build : 0; }

fs::path InstalledCopy::versionFolder(std::int64_t build) const {
  return folder.parent_path() / ("." + folder.filename().string() + ".v" + std::to_string(build));
}

fs::path InstalledCopy::nextLink() const { return folder / ("." + std::string(programName) + ".next"); }

fs::path InstalledCopy::oldCopy() const { return folder.parent_path() / (folder.filename().string() + oldSuffix); }

fs::path InstalledCopy::goingCopy() const {
  return folder.parent_path() / ("." + folder.filename().string() + oldSuffix + "-removing");
}

namespace {

// Removes what a copy holds in one pass over what it held when the removal began, never more than `most`
// entries, and returns whether all of it went. A file still open somewhere (by this very run, which may
// be the copy that goes, or a page's process) cannot go on a FUSE folder: deleting it leaves it under a
// new ".fuse_hidden…" name, and deleting that one leaves another. A removal that read the folder again
// after each pass would never end; what stays is left for the next start, when nothing holds it.
bool removeCopy(const fs::path& top, std::size_t most) {
  std::error_code ec;
  std::vector<fs::path> files, folders{top};
  for (auto it = fs::recursive_directory_iterator(top, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (files.size() + folders.size() >= most) break;
    const fs::path& path = it->path();
    if (it->is_directory(ec) && !it->is_symlink(ec))
      folders.push_back(path);
    else if (path.filename().string().rfind(".fuse_hidden", 0) != 0)
      files.push_back(path);
  }
  bool all = !ec;
  for (const auto& file : files)
    if (::unlink(file.c_str()) != 0) all = false;
  // Deepest first: a folder goes once what it held has gone.
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    if (::rmdir(it->c_str()) != 0) all = false;
  return all;
}

// More than any release of ours holds; a copy past it is left for later starts to finish.
constexpr std::size_t removalEntries = 200000;

}  // namespace

void InstalledCopy::removeLeftoverOldCopy(const std::function<void(const char*)>& reached) const {
  if (folder.empty()) return;
  const fs::path old = oldCopy(), going = goingCopy();
  std::error_code ec;
  // What a removal cut short left: only ever an old copy of ours, renamed before it went.
  if (fs::is_directory(fs::symlink_status(going, ec))) removeCopy(going, removalEntries);
  if (fs::is_symlink(fs::symlink_status(nextLink(), ec))) fs::remove(nextLink(), ec);
  std::vector<fs::path> olds;
  if (fs::is_directory(old, ec)) olds.push_back(old);
  const std::string name = folder.filename().string();
  for (const auto& item : fs::directory_iterator(folder.parent_path(), ec))
    if (item.path() != copy && installNameOf(item.path().filename().string()) == name &&
        fs::is_directory(item.symlink_status(ec)))
      olds.push_back(item.path());
  for (const auto& each : olds) {
    auto theirs = readManifest(each);
    // Another application's folder, or one we cannot read, is never removed.
    if (!theirs || !manifest || theirs->id != manifest->id) continue;
    // Out of the way in one rename before anything in it is deleted, so a removal stopped halfway (a kill,
    // a session ending on a slow file system) leaves no half copy under the old name for the next swap to
    // trip over.
    if (::rename(each.c_str(), going.c_str()) != 0) continue;
    if (reached) reached("removing");
    removeCopy(going, removalEntries);
  }
}

}  // namespace tolva
