#include "updater/FolderSwap.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "updater/ReleaseSignature.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

using Refused = FolderSwap::Refused;

struct ArchiveFree {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// A path inside the archive that stays inside the folder it is unpacked into.
std::optional<fs::path> safeRelative(const char* name) {
  if (!name || !*name) return std::nullopt;
  fs::path path(name);
  if (path.is_absolute()) return std::nullopt;
  fs::path out;
  for (const auto& part : path) {
    const std::string piece = part.string();
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return std::nullopt;
    out /= part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Archives of more are refused rather than filling the disk.
constexpr std::int64_t maxUnpacked = std::int64_t(4) << 30;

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
  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) return Refused::files;
  std::unique_ptr<struct archive, ArchiveFree> reader(archive_read_new());
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_zip(reader.get());
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) return Refused::archive;
  std::int64_t total = 0;
  struct archive_entry* entry = nullptr;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return Refused::archive;
    auto relative = safeRelative(archive_entry_pathname(entry));
    if (!relative) return Refused::archive;
    const fs::path target = into / *relative;
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) return Refused::archive;
    const mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
    if (type == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec) return Refused::files;
      continue;
    }
    if (type != AE_IFREG) return Refused::archive;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Refused::files;
    // A name given twice is refused: the first copy would be replaced unseen.
    if (fs::exists(fs::symlink_status(target, ec))) return Refused::archive;
    std::ofstream out(target, std::ios::binary);
    if (!out) return Refused::files;
    for (;;) {
      const la_ssize_t got = archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (got < 0) return Refused::archive;
      if (got == 0) break;
      total += got;
      if (total > maxUnpacked) return Refused::archive;
      out.write(buffer.data(), got);
    }
    out.close();
    if (!out) return Refused::files;
    ::chmod(target.c_str(), mode);
  }
  return std::nullopt;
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
