/*
 * Reads dotted version texts into numbers and orders them, so that isNewer() can decide on an
 * update from parse() and compare().
 */
#include "extensions/ExtensionVersion.h"

#include <algorithm>

namespace tolva {

std::optional<ExtensionVersion> ExtensionVersion::parse(std::string_view text) {
  ExtensionVersion version;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find('.', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    // Five digits at most keep the value under 100000, so it cannot overflow before the range
    // check. A trailing dot, as in "1.", leaves an empty last part and is refused here.
    if (part.empty() || part.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    version.parts.push_back(value);
    if (version.parts.size() > 4) return std::nullopt;
    if (end == text.size()) break;
    at = end + 1;
  }
  return version;
}

// The first differing part decides: "1.10" beats "1.9" because 10 > 9, though as text it would
// sort lower.
int ExtensionVersion::compare(const ExtensionVersion& a, const ExtensionVersion& b) {
  const std::size_t n = std::max(a.parts.size(), b.parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = i < a.parts.size() ? a.parts[i] : 0;
    const std::uint32_t y = i < b.parts.size() ? b.parts[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool ExtensionVersion::isNewer(std::string_view offered, std::string_view installed) {
  auto fresh = parse(offered);
  if (!fresh) return false;
  auto current = parse(installed);
  if (!current) return true;
  return compare(*fresh, *current) > 0;
}

}  // namespace tolva
