/*
 * Holds one origin per pair of extension and tab and answers whether a URL still has that origin.
 * Grants and checks both go through originOf, so the two sides are cut and lowercased alike before
 * they are compared.
 */
#include "extensions/engine/ExtensionActiveTabs.h"

#include <algorithm>

namespace tolva {

std::string ExtensionActiveTabs::originOf(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos || scheme == 0) return {};
  const auto end = url.find_first_of("/?#", scheme + 3);
  std::string origin = url.substr(0, end);
  std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
  return origin.size() > scheme + 3 ? origin : std::string();
}

void ExtensionActiveTabs::grant(const std::string& extensionId, int tabId, const std::string& url) {
  const auto origin = originOf(url);
  if (origin.empty()) return;
  grants_[{extensionId, tabId}] = origin;
}

bool ExtensionActiveTabs::allows(const std::string& extensionId, int tabId, const std::string& url) const {
  const auto it = grants_.find({extensionId, tabId});
  return it != grants_.end() && !it->second.empty() && it->second == originOf(url);
}

void ExtensionActiveTabs::forgetTab(int tabId) {
  for (auto it = grants_.begin(); it != grants_.end();) it = it->first.second == tabId ? grants_.erase(it) : std::next(it);
}

void ExtensionActiveTabs::forgetExtension(const std::string& extensionId) {
  for (auto it = grants_.begin(); it != grants_.end();)
    it = it->first.first == extensionId ? grants_.erase(it) : std::next(it);
}

}  // namespace tolva
