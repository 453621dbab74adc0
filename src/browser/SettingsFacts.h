#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace tolva {

// What the settings pages show besides the stored settings: the state of the system and of the other
// parts of the browser, gathered by the program each time a page is built.
struct SettingsFacts {
  bool isDefaultBrowser = false;
  std::optional<std::string> currentHost;          // the current tab's host
  std::optional<std::string> shieldTrouble;        // the block list's last failure
  std::size_t ruleCount = 0;
  std::string listSource;
  std::set<std::string> pausedHosts;
  bool listsUpdating = false;
  std::optional<std::string> listsError;
  std::optional<std::string> listsUpdatedAgo;      // "3 hours ago", already phrased
  std::set<std::string> neverAsked;                // hosts told never to offer saving
  std::optional<std::string> savingOwner;          // an extension that took over password saving
  std::filesystem::path home;                      // the user's home folder
  std::string version;
};

}  // namespace tolva
