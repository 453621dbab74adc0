#pragma once
#include <string>

namespace tolva {

// An extension asks for a new tab.
struct ExtensionTabRequest {
  std::string url;  // empty: "about:blank"
  bool active = true;
  bool pinned = false;
};

}  // namespace tolva
