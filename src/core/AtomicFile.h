#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace tolva {

// Whole-file writes that never leave a half-written file: a sibling temp file, fsync, rename.
// Folders we create are private (0700), files 0600.
struct AtomicFile {
  // On failure the error says why in the system's words; the old file is left as it was.
  static Result<void> write(const std::filesystem::path& file, std::string_view bytes);
  // Folders made here get `mode` (less the process umask); ours are private. On failure the error says
  // why in the system's words.
  static Result<void> ensureFolder(const std::filesystem::path& folder, unsigned mode = 0700);
  // Removes the temp files a killed run left between a write and its rename, in `folder` and the folders
  // below it down to `depth` levels (links are not followed). Only for a folder no other process writes.
  // Returns how many went.
  static int sweepTemps(const std::filesystem::path& folder, int depth = 2);
  // Whether a name is one of the temp names `write` makes ("<file>.tmp-<digits>").
  static bool isTempName(std::string_view name);

  // How much one store file may hold unless its reader says otherwise: far beyond what the browser writes,
  // well short of what would stall start-up.
  static constexpr std::size_t defaultLimit = std::size_t(64) << 20;

  // Why a read gave nothing: the file is not there, is not a regular file (a FIFO, a device, a folder,
  // through links too), is larger than the limit, or reading it failed.
  enum class Refusal { missing, notRegular, tooLarge, failed };
  // The file's bytes; nullopt, with `refusal` set when given, for anything but a regular file of at most
  // `limit` bytes. Never blocks on a FIFO and never reads more than limit + 1 bytes.
  static std::optional<std::string> read(const std::filesystem::path& file, std::size_t limit = defaultLimit,
                                         Refusal* refusal = nullptr);
  // The parsed file; nullopt when it is missing, and when it exists but cannot be read (not a regular
  // file, too large) or does not parse, after moving it aside (Storage::quarantine) so the next save can
  // neither overwrite it nor fail on it.
  static std::optional<nlohmann::json> loadJson(const std::filesystem::path& file, std::size_t limit = defaultLimit);
};

}  // namespace tolva
