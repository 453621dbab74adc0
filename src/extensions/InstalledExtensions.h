#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "extensions/InstalledExtension.h"

namespace tolva {

// The file "installed.json": one JSON array of records, in install order. Reading is all or nothing: a
// file that does not parse, or any record that does not decode, gives an empty list, and the file is set
// aside first so the next save cannot overwrite what may still be recovered. Writes are atomic.
class InstalledExtensions {
 public:
  explicit InstalledExtensions(std::filesystem::path file);

  // The records; empty when the file is missing or unreadable (then moved aside, see setAside()).
  std::vector<InstalledExtension> read();
  // False when the file could not be written (or an unreadable one could not be moved aside); the old
  // file then stays as it was.
  bool write(const std::vector<InstalledExtension>& records) const;

  // Where the last read put an unreadable file; none when it did not.
  const std::optional<std::filesystem::path>& setAside() const { return setAside_; }
  const std::filesystem::path& file() const { return file_; }

  // One record from its JSON form; none when a key is missing or of the wrong type, or the id is no id.
  static std::optional<InstalledExtension> decode(const nlohmann::json& object);
  static nlohmann::json encode(const InstalledExtension& record);

 private:
  std::filesystem::path file_;
  std::optional<std::filesystem::path> setAside_;
  bool stuck_ = false;  // an unreadable file that could not be moved aside
};

}  // namespace tolva
