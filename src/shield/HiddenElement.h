#pragma once
#include <optional>
#include <string>

namespace tolva {

// One hidden element of a site: the selector that finds it, the name the panel shows, an optional second
// line (its size and place) and when it was hidden (seconds since 2001-01-01 UTC). The selector is its
// identity within a site.
struct HiddenElement {
  std::string selector;
  std::string label;
  std::optional<std::string> note;
  double date = 0;
  bool operator==(const HiddenElement&) const = default;
};

}  // namespace tolva
