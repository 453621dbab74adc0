#include "updater/FolderSwap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/ArchiveUnpack.h"
#include "updater/ReleaseSignature.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

using Refused = FolderSwap::Refused;

// Archives of more are refused rather than filling the disk.
constexpr ArchiveUnpack::Limits unpackLimits{std::int64_t(4) << 30, 200000};

}  // namespace

bool FolderSwap::systemRename(const fs::path& from, const fs::path& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

int FolderSwap::systemExchange(const fs::path& a, const fs::path& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

void FolderSwap::removeStaleWorkFolders(const InstalledCopy& running) {
  if (running.folder.empty()) return;
  const std::string prefix = "." + running.folder.filename().string() + "-update-";
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(running.folder.parent_path(), ec)) {
    const std::string name = item.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // Only our own folders, never what a link points at.
    if (!fs::is_directory(item.symlink_status(ec))) continue;
    const int held = lockWorkFolder(item.path());
    if (held < 0) continue;
    fs::remove_all(item.path(), ec);
    ::close(held);
  }
}

int FolderSwap::lockWorkFolder(const fs::path& work) {
  const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

fs::path FolderSwap::workFolder(const InstalledCopy& running, std::int64_t build) {
  return running.folder.parent_path() / ("." + running.folder.filename().string() + "-update-" + std::to_string(build));
}

Result<void, Refused> FolderSwap::mayInstall(const InstalledCopy& running) {
  if (running.kind == InstalledCopy::Kind::buildFolder) return Refused::notOwnFolder;
  if (running.kind == InstalledCopy::Kind::system || running.kind == InstalledCopy::Kind::unwritable)
    return Refused::readOnly;
  return {};
}

Result<void, Refused> FolderSwap::unpack(const fs::path& archivePath, const fs::path& into) {
  auto unpacked = ArchiveUnpack::fromFile(archivePath, into, unpackLimits);
  if (unpacked) return {};
  return unpacked.error() == ArchiveUnpack::Failure::files ? Refused::files : Refused::archive;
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

Result<void, Refused> FolderSwap::vet(const fs::path& candidate, const InstalledCopy& running) {
  auto theirs = InstalledCopy::readManifest(candidate);
  if (!theirs) return Refused::manifest;
  if (!running.manifest || theirs->id != running.manifest->id) return Refused::wrongApp;
  if (theirs->build <= running.build()) return Refused::notNewer;
  return {};
}

Result<void, Refused> FolderSwap::replace(const InstalledCopy& running, const fs::path& candidate) {
  return replace(running, candidate, Moves{});
}

Result<void, Refused> FolderSwap::replace(const InstalledCopy& running, const fs::path& candidate, const Moves& moves) {
  running.removeLeftoverOldCopy();
  // A folder already switched by its link keeps being switched that way.
  if (running.linked()) return relink(running, candidate, moves);
  const fs::path old = running.oldCopy();
  std::error_code ec;
  if (fs::exists(fs::symlink_status(old, ec))) return Refused::move;
  const int refusal = moves.exchange(candidate, running.folder);
  if (refusal == 0) {
    if (moves.reached) moves.reached("swapped");
    // The old copy is now where the candidate was, in the work folder. It stays beside the install folder
    // while this run uses it; when it cannot, it goes with the work folder.
    moves.rename(candidate, old);
    if (moves.reached) moves.reached("placed");
    return {};
  }
  if (refusal == EINVAL || refusal == ENOSYS || refusal == EOPNOTSUPP) return relink(running, candidate, moves);
  return Refused::move;
}

Result<void, Refused> FolderSwap::relink(const InstalledCopy& running, const fs::path& candidate, const Moves& moves) {
  std::error_code ec;
  // The link must lead to a program, or nothing would start.
  auto theirs = InstalledCopy::readManifest(candidate);
  if (!theirs || !fs::is_regular_file(fs::symlink_status(candidate / InstalledCopy::programName, ec)))
    return Refused::archive;
  const fs::path version = running.versionFolder(theirs->build);
  // The clean-up before the swap took ours; whatever is left is not.
  if (fs::exists(fs::symlink_status(version, ec))) return Refused::move;
  if (!moves.rename(candidate, version)) return Refused::move;
  if (moves.reached) moves.reached("moved");
  const fs::path next = running.nextLink(), program = running.folder / InstalledCopy::programName;
  fs::create_symlink(fs::path("..") / version.filename() / InstalledCopy::programName, next, ec);
  if (ec) {
    fs::remove_all(version, ec);
    return Refused::files;
  }
  if (moves.reached) moves.reached("linked");
  // The one step: the program the person starts becomes the link. A folder that held a whole copy keeps
  // its other files, so its desktop file still names this program.
  if (!moves.rename(next, program)) {
    fs::remove(next, ec);
    fs::remove_all(version, ec);
    return Refused::move;
  }
  if (moves.reached) moves.reached("swapped");
  return {};
}

Result<void, Refused> FolderSwap::finish(const Release& release, const Downloaded& downloaded, const std::string& publicKey,
                                         const InstalledCopy& running) {
  return finish(release, downloaded, publicKey, running, Moves{});
}

Result<void, Refused> FolderSwap::finish(const Release& release, const Downloaded& downloaded, const std::string& publicKey,
                                         const InstalledCopy& running, const Moves& moves) {
  auto outcome = [&]() -> Result<void, Refused> {
    if (auto may = mayInstall(running); !may) return may;
    if (!release.sha256) return Refused::hash;
    auto hash = ReleaseSignature::sha256Hex(downloaded.archive);
    if (!hash) return Refused::files;
    if (*hash != *release.sha256) return Refused::hash;
    // The hash only ties the archive to the feed; the signature ties it to the release key.
    if (!ReleaseSignature::verifyFile(publicKey, downloaded.archive, downloaded.signature)) return Refused::signature;
    const fs::path unpacked = downloaded.work / unpackedName;
    if (auto unpackedAll = unpack(downloaded.archive, unpacked); !unpackedAll) return unpackedAll;
    if (moves.reached) moves.reached("unpacked");
    auto candidate = candidateIn(unpacked);
    if (!candidate) return Refused::archive;
    if (auto vetted = vet(*candidate, running); !vetted) return vetted;
    return replace(running, *candidate, moves);
  }();
  std::error_code ec;
  fs::remove_all(downloaded.work, ec);
  return outcome;
}

}  // namespace tolva
