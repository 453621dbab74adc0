#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// The popup page each extension set for its toolbar action, per tab (by the tab's id) or for every tab
// ("*"), as the paths it gave. Kept for the run only. An empty path means the extension set no popup.
class ActionPopups {
 public:
  static constexpr const char* everyTab = "*";

  // Sets the popup for the tab at `index` of `openTabs` (the tabs extensions may see, by id); any other
  // index (none, negative, past the end) sets it for every tab and drops the per-tab ones.
  void set(const std::string& extensionId, const std::string& path, std::optional<long long> index,
           const std::vector<std::string>& openTabs);
  // The path for a tab: its own, else the one for every tab; none when the extension set neither.
  std::optional<std::string> popupFor(const std::string& extensionId, const std::string& tabId) const;
  // The extension's entries (tab key → path); empty when it set none.
  std::map<std::string, std::string> entries(const std::string& extensionId) const;

 private:
  std::map<std::string, std::map<std::string, std::string>> popups_;
};

}  // namespace tolva
