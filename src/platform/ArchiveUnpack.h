#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/Result.h"

namespace tolva {

// Unpacking an archive that came from outside (a zip or a tar, compressed or not). Every entry is checked
// before anything is written: only plain files and folders, relative paths that stay inside, no links or
// devices, no name twice, within the entry and size caps. Then the entries are written with permissions
// limited to rwxr-xr-x, no owner and no set-id bits, and libarchive's own guards against ".." and links
// on as well. `into` should be a fresh folder of the caller's: after a failure while
// writing, what is in it is not to be used.
struct ArchiveUnpack {
  struct Limits {
    std::int64_t maxBytes;   // the unpacked size, counted as written (a header's size may lie)
    std::size_t maxEntries;
  };
  enum class Failure {
    unreadable,  // not an archive, or damaged
    entry,       // an entry breaks a rule above
    tooLarge,    // over a cap
    files,       // the file system refused a write
  };

  static Result<void, Failure> fromFile(const std::filesystem::path& archive, const std::filesystem::path& into,
                                        Limits limits);
  static Result<void, Failure> fromMemory(std::string_view bytes, const std::filesystem::path& into, Limits limits);

  // A name from an archive as a path that stays inside the folder it is unpacked into; none when it is
  // absolute, climbs out with "..", or names nothing.
  static std::optional<std::filesystem::path> safeRelative(const char* name);
};

}  // namespace tolva
