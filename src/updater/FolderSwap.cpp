#include "updater/FolderSwap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "core/ArchiveUnpack.h"
#include "updater/ReleaseSignature.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

using Refused = FolderSwap::Refused;

// Archives of more are refused rather than filling the disk.
constexpr ArchiveUnpack::Limits unpackLimits{std::int64_t(4) << 30, 200000};

}  // namespace

bool FolderSwap::systemRename(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

fs::path FolderSwap::workFolder(const InstalledCopy& running, std::int64_t build) {
  return running.folder.parent_path() / ("." + running.folder.filename().string() + "-update-" + std::to_string(build));
}

std::optional<Refused> FolderSwap::mayInstall(const InstalledCopy& running) {
  if (running.kind == InstalledCopy::Kind::buildFolder) return Refused::notOwnFolder;
  if (running.kind == InstalledCopy::Kind::system) return Refused::readOnly;
  return std::nullopt;
}

std::optional<Refused> FolderSwap::unpack(const fs::path& archivePath, const fs::path& into) {
  auto failure = ArchiveUnpack::fromFile(archivePath, into, unpackLimits);
  if (!failure) return std::nullopt;
  return *failure == ArchiveUnpack::Failure::files ? Refused::files : Refused::archive;
}

std::optional<fs::path> FolderSwap::candidateIn(const fs::path& unpacked) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (const auto& item : fs::directory_iterator(unpacked, ec))
    if (item.is_directory(ec) && !item.is_symlink(ec)) folders.push_back(item.path());
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders)
    if (fs::is_regular_file(folder / InstalledCopy::manifestName, ec)) return folder;
  return std::nullopt;
}

std::optional<Refused> FolderSwap::vet(const fs::path& candidate, const InstalledCopy& running) {
  auto theirs = InstalledCopy::readManifest(candidate);
  if (!theirs) return Refused::manifest;
  if (!running.manifest || theirs->id != running.manifest->id) return Refused::wrongApp;
  if (theirs->build <= running.build()) return Refused::notNewer;
  return std::nullopt;
}

std::optional<Refused> FolderSwap::replace(const InstalledCopy& running, const fs::path& candidate, const Rename& rename) {
  running.removeLeftoverOldCopy();
  const fs::path old = running.oldCopy();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(old, ec))) return Refused::move;
  // Nothing has changed when this fails.
  if (!rename(running.folder, old)) return Refused::files;
  if (!rename(candidate, running.folder)) {
    // Put the working copy back where it was.
    rename(old, running.folder);
    return Refused::move;
  }
  return std::nullopt;
}

std::optional<Refused> FolderSwap::finish(const Release& release, const Downloaded& downloaded, const std::string& publicKey,
                                          const InstalledCopy& running, const Rename& rename) {
  auto outcome = [&]() -> std::optional<Refused> {
    if (auto refused = mayInstall(running)) return refused;
    if (!release.sha256) return Refused::hash;
    auto hash = ReleaseSignature::sha256Hex(downloaded.archive);
    if (!hash) return Refused::files;
    if (*hash != *release.sha256) return Refused::hash;
    // The hash only ties the archive to the feed; the signature ties it to the release key.
    if (!ReleaseSignature::verifyFile(publicKey, downloaded.archive, downloaded.signature)) return Refused::signature;
    const fs::path unpacked = downloaded.work / unpackedName;
    if (auto refused = unpack(downloaded.archive, unpacked)) return refused;
    auto candidate = candidateIn(unpacked);
    if (!candidate) return Refused::archive;
    if (auto refused = vet(*candidate, running)) return refused;
    return replace(running, *candidate, rename);
  }();
  std::error_code ec;
  fs::remove_all(downloaded.work, ec);
  return outcome;
}

}  // namespace tolva
