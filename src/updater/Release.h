#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tolva {

// One release as the feed describes it. Two releases are the same when every field is.
struct Release {
  std::string version;                              // shown to people
  std::int64_t build = 0;                           // compared with the running build
  std::string archive;                              // the signed archive that holds the new install folder
  std::string manual;                               // the same release, for a person to fetch by hand
  std::optional<std::string> sha256;                // of the archive, 64 lower-case hex digits
  std::optional<std::int64_t> length;               // of the archive in bytes: no more is ever fetched
  std::optional<std::string> notes;
  std::optional<std::string> minimumSystemVersion;  // major.minor.patch of the system's C library

  bool operator==(const Release&) const = default;
};

}  // namespace tolva
