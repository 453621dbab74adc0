#pragma once
#include <string>
#include <vector>

namespace tolva {

// An extension asks for a new window with these tabs.
struct ExtensionWindowRequest {
  std::vector<std::string> tabUrls;
  bool focused = true;
};

}  // namespace tolva
