/*
 * Remembers popup paths in a map per extension, keyed by tab id or by `everyTab`. `set` turns a
 * tab position into that tab's id, so an entry stays with its tab when the tabs are reordered, and
 * `popupFor` looks for the tab's own entry before the general one.
 */
#include "browser/extension_models/ActionPopups.h"

namespace tolva {

void ActionPopups::set(const std::string& extensionId, const std::string& path, std::optional<long long> index,
                       const std::vector<std::string>& openTabs) {
  auto& mine = popups_[extensionId];
  if (index && *index >= 0 && static_cast<unsigned long long>(*index) < openTabs.size()) {
    mine[openTabs[static_cast<size_t>(*index)]] = path;
    return;
  }
  // A popup for every tab replaces the per-tab ones.
  mine.clear();
  mine[everyTab] = path;
}

std::optional<std::string> ActionPopups::popupFor(const std::string& extensionId, const std::string& tabId) const {
  const auto mine = popups_.find(extensionId);
  if (mine == popups_.end()) return std::nullopt;
  // An empty path is an entry too: a tab's own "" hides the path set for every tab.
  if (auto own = mine->second.find(tabId); own != mine->second.end()) return own->second;
  if (auto all = mine->second.find(everyTab); all != mine->second.end()) return all->second;
  return std::nullopt;
}

std::map<std::string, std::string> ActionPopups::entries(const std::string& extensionId) const {
  const auto mine = popups_.find(extensionId);
  return mine == popups_.end() ? std::map<std::string, std::string>() : mine->second;
}

}  // namespace tolva
