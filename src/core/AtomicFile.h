#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva {

// Whole-file writes that never leave a half-written file: a sibling temp file, fsync, rename.
// Folders we create are private (0700), files 0600.
struct AtomicFile {
  // On failure `reason`, when given, says why in the system's words; the old file is left as it was.
  static bool write(const std::filesystem::path& file, std::string_view bytes, std::string* reason = nullptr);
  static bool ensureFolder(const std::filesystem::path& folder);
  // nullopt when the file is missing or cannot be read.
  static std::optional<std::string> read(const std::filesystem::path& file);
  // The parsed file; nullopt when it is missing, and when it exists but does not parse, after moving it
  // aside (Storage::quarantine) so the next save cannot overwrite it.
  static std::optional<nlohmann::json> loadJson(const std::filesystem::path& file);
};

}  // namespace tolva
