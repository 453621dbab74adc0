#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "updater/Updater.h"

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
  // The self-updater as the About page shows it.
  struct Update {
    Updater::Stage stage;
    bool checking = false;
    std::optional<std::string> checkedAgo;  // "5 min. ago", already phrased; nothing before the first check
    InstalledCopy::Kind kind = InstalledCopy::Kind::buildFolder;
    std::optional<Updater::Failure> failure;  // why the last check or install failed
    std::string unwritableFolder;  // for an `unwritable` copy: the folder in the way
  };
  Update update;
};

}  // namespace tolva
