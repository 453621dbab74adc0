#pragma once
#include <string>

namespace tolva {

// Symbol names stay as stored (spaces keep theirs in "spaces.json"); on screen each maps to a close
// symbolic icon of the Adwaita theme.
struct Symbols {
  static std::string iconName(const std::string& symbol);
};

}  // namespace tolva
