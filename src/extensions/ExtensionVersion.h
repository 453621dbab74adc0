#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tolva {

// An extension's version as Chrome reads it: one to four dot-separated whole numbers ("1.10.0"),
// compared number by number, missing parts counting as 0 (so "1.0" equals "1.0.0").
struct ExtensionVersion {
  std::vector<std::uint32_t> parts;

  // None for anything else: empty parts, signs, letters, a number over 65535 or more than four parts.
  static std::optional<ExtensionVersion> parse(std::string_view text);
  // -1, 0 or 1.
  static int compare(const ExtensionVersion& a, const ExtensionVersion& b);
  // Whether `offered` may replace `installed`: both read and offered is greater. An offer that does not
  // read never replaces; an installed version that does not read is replaced by any that does.
  static bool isNewer(std::string_view offered, std::string_view installed);
};

}  // namespace tolva
