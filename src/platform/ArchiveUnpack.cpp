#include "platform/ArchiveUnpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/SystemLibrary.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

using Failure = ArchiveUnpack::Failure;

// libarchive, opened when the first archive is unpacked; the types are its headers'.
struct Libarchive {
  SystemLibrary library{"libarchive.so.13"};
  TOLVA_LIBRARY_FUNCTION(archive_entry_filetype);
  TOLVA_LIBRARY_FUNCTION(archive_entry_hardlink);
  TOLVA_LIBRARY_FUNCTION(archive_entry_pathname);
  TOLVA_LIBRARY_FUNCTION(archive_entry_perm);
  TOLVA_LIBRARY_FUNCTION(archive_entry_set_pathname);
  TOLVA_LIBRARY_FUNCTION(archive_entry_set_perm);
  TOLVA_LIBRARY_FUNCTION(archive_entry_size);
  TOLVA_LIBRARY_FUNCTION(archive_entry_size_is_set);
  TOLVA_LIBRARY_FUNCTION(archive_entry_symlink);
  TOLVA_LIBRARY_FUNCTION(archive_entry_unset_size);
  TOLVA_LIBRARY_FUNCTION(archive_read_data);
  TOLVA_LIBRARY_FUNCTION(archive_read_data_skip);
  TOLVA_LIBRARY_FUNCTION(archive_read_free);
  TOLVA_LIBRARY_FUNCTION(archive_read_new);
  TOLVA_LIBRARY_FUNCTION(archive_read_next_header);
  TOLVA_LIBRARY_FUNCTION(archive_read_open_filename);
  TOLVA_LIBRARY_FUNCTION(archive_read_open_memory);
  TOLVA_LIBRARY_FUNCTION(archive_read_support_filter_all);
  TOLVA_LIBRARY_FUNCTION(archive_read_support_format_tar);
  TOLVA_LIBRARY_FUNCTION(archive_read_support_format_zip);
  TOLVA_LIBRARY_FUNCTION(archive_write_close);
  TOLVA_LIBRARY_FUNCTION(archive_write_data);
  TOLVA_LIBRARY_FUNCTION(archive_write_disk_new);
  TOLVA_LIBRARY_FUNCTION(archive_write_disk_set_options);
  TOLVA_LIBRARY_FUNCTION(archive_write_finish_entry);
  TOLVA_LIBRARY_FUNCTION(archive_write_free);
  TOLVA_LIBRARY_FUNCTION(archive_write_header);

  Libarchive() {
    if (!library.usable()) g_warning("Archives cannot be unpacked: %s", library.problem().c_str());
  }
};

Libarchive& libarchive() {
  static Libarchive library;
  return library;
}

struct ReaderFree {
  void operator()(struct archive* a) const { libarchive().archive_read_free(a); }
};
struct WriterFree {
  void operator()(struct archive* a) const { libarchive().archive_write_free(a); }
};
using Reader = std::unique_ptr<struct archive, ReaderFree>;
using Opener = std::function<int(struct archive*)>;

Reader openReader(const Opener& open) {
  Reader reader(libarchive().archive_read_new());
  libarchive().archive_read_support_filter_all(reader.get());
  libarchive().archive_read_support_format_tar(reader.get());
  libarchive().archive_read_support_format_zip(reader.get());
  if (open(reader.get()) != ARCHIVE_OK) return nullptr;
  return reader;
}

// The first pass: headers only, nothing written.
std::optional<Failure> vet(const Opener& open, ArchiveUnpack::Limits limits) {
  Reader reader = openReader(open);
  if (!reader) return Failure::unreadable;
  std::set<fs::path> seen;
  std::int64_t declared = 0;
  std::size_t entries = 0;
  struct archive_entry* entry = nullptr;
  for (;;) {
    const int status = libarchive().archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return Failure::unreadable;
    if (++entries > limits.maxEntries) return Failure::tooLarge;
    auto relative = ArchiveUnpack::safeRelative(libarchive().archive_entry_pathname(entry));
    if (!relative) return Failure::entry;
    if (libarchive().archive_entry_hardlink(entry) || libarchive().archive_entry_symlink(entry)) return Failure::entry;
    const mode_t type = libarchive().archive_entry_filetype(entry);
    if (type != AE_IFDIR && type != AE_IFREG) return Failure::entry;
    // A name given twice is refused: the first copy would be replaced unseen.
    if (type == AE_IFREG && !seen.insert(*relative).second) return Failure::entry;
    if (libarchive().archive_entry_size_is_set(entry)) {
      const std::int64_t size = libarchive().archive_entry_size(entry);
      if (size < 0 || size > limits.maxBytes - declared) return Failure::tooLarge;
      declared += size;
    }
    if (libarchive().archive_read_data_skip(reader.get()) != ARCHIVE_OK) return Failure::unreadable;
  }
  return std::nullopt;
}

std::optional<Failure> writeEntries(const Opener& open, const fs::path& into, ArchiveUnpack::Limits limits) {
  Reader reader = openReader(open);
  if (!reader) return Failure::unreadable;
  std::unique_ptr<struct archive, WriterFree> writer(libarchive().archive_write_disk_new());
  // No ARCHIVE_EXTRACT_OWNER or _PERM: nothing keeps the archive's owner or set-id bits. Absolute names
  // were refused above; libarchive's own absolute-path guard would refuse our absolute destination too,
  // so only its ".." and link guards are on.
  libarchive().archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_NO_OVERWRITE);
  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) return Failure::files;
  // The link guard looks at every part of the path: a linked folder above the destination (a home
  // folder on another disk) is the person's own and is resolved first.
  const fs::path root = fs::canonical(into, ec);
  if (ec) return Failure::files;
  std::int64_t total = 0;
  std::vector<char> buffer(1 << 16);
  struct archive_entry* entry = nullptr;
  for (;;) {
    const int status = libarchive().archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return Failure::unreadable;
    auto relative = ArchiveUnpack::safeRelative(libarchive().archive_entry_pathname(entry));
    if (!relative || libarchive().archive_entry_hardlink(entry) || libarchive().archive_entry_symlink(entry)) return Failure::entry;
    const mode_t type = libarchive().archive_entry_filetype(entry);
    if (type != AE_IFDIR && type != AE_IFREG) return Failure::entry;
    const fs::path target = root / *relative;
    if (type == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec) return Failure::files;
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return Failure::files;
    const bool executable = libarchive().archive_entry_perm(entry) & 0100;
    libarchive().archive_entry_set_pathname(entry, target.c_str());
    libarchive().archive_entry_set_perm(entry, executable ? 0755 : 0644);
    libarchive().archive_entry_unset_size(entry);
    if (libarchive().archive_write_header(writer.get(), entry) != ARCHIVE_OK) return Failure::files;
    for (;;) {
      const la_ssize_t got = libarchive().archive_read_data(reader.get(), buffer.data(), buffer.size());
      if (got < 0) return Failure::unreadable;
      if (got == 0) break;
      total += got;
      if (total > limits.maxBytes) return Failure::tooLarge;
      if (libarchive().archive_write_data(writer.get(), buffer.data(), static_cast<size_t>(got)) != got) return Failure::files;
    }
    if (libarchive().archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return Failure::files;
  }
  if (libarchive().archive_write_close(writer.get()) != ARCHIVE_OK) return Failure::files;
  return std::nullopt;
}

Result<void, Failure> unpack(const Opener& open, const fs::path& into, ArchiveUnpack::Limits limits) {
  if (!libarchive().library.usable()) return Failure::unreadable;
  if (auto refused = vet(open, limits)) return *refused;
  if (auto failed = writeEntries(open, into, limits)) return *failed;
  return {};
}

}  // namespace

std::optional<fs::path> ArchiveUnpack::safeRelative(const char* name) {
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

Result<void, Failure> ArchiveUnpack::fromFile(const fs::path& archive, const fs::path& into, Limits limits) {
  const std::string name = archive.string();
  return unpack([&](struct archive* a) { return libarchive().archive_read_open_filename(a, name.c_str(), 1 << 16); }, into, limits);
}

Result<void, Failure> ArchiveUnpack::fromMemory(std::string_view bytes, const fs::path& into, Limits limits) {
  if (bytes.empty()) return Failure::unreadable;
  return unpack([&](struct archive* a) { return libarchive().archive_read_open_memory(a, bytes.data(), bytes.size()); }, into,
                limits);
}

}  // namespace tolva
