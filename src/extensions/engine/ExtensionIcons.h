#pragma once
#include <map>
#include <string>

namespace tolva {

// An extension's icons by their pixel size, as paths inside its folder.
struct ExtensionIcons {
  std::map<int, std::string> bySize;

  bool empty() const { return bySize.empty(); }
  // The smallest icon at least this large, else the largest there is; empty when there are none.
  std::string best(int size) const {
    if (bySize.empty()) return {};
    auto it = bySize.lower_bound(size);
    return it != bySize.end() ? it->second : bySize.rbegin()->second;
  }
};

}  // namespace tolva
