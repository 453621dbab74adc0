#pragma once
#include <optional>
#include <string>

namespace tolva {

// One row of the address field's offers.
struct Suggestion {
  // In display-rank order of kinds: an open tab, a history entry, a built-in popular site, a search.
  enum class Kind { open, visited, known, search };

  std::string key;    // what the row shows first and what inline completion matches
  std::string title;  // page or site title, or the search engine's name
  std::string url;    // where the offer leads (absolute)
  Kind kind = Kind::visited;
  std::optional<std::string> tab;  // the open tab's identity, for open-tab offers only

  const std::string& id() const { return key; }
  bool operator==(const Suggestion&) const = default;
};

}  // namespace tolva
