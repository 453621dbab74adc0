#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "browser/TabListModel.h"

namespace tolva {

class Browser;
class SpaceData;

// Switching between spaces, and the tabs of the spaces that are not current, parked while another is
// shown. Start-up: begin(), the session's restore(), then loadParked() when spaces are on. The list
// itself, and renaming, moving and the icons and folders of spaces, are the browser's `spacesModel`.
class SpaceSwitcher {
 public:
  // The tabs and active tab of a space that is not current.
  struct Parked {
    TabListModel::TabList tabs;
    std::optional<std::string> active;
  };

  explicit SpaceSwitcher(Browser& browser);
  SpaceSwitcher(const SpaceSwitcher&) = delete;
  SpaceSwitcher& operator=(const SpaceSwitcher&) = delete;

  std::map<std::string, Parked> parked;
  SpaceData* spaceData = nullptr;         // the website data of spaces; none: nothing erased
  std::function<void()> askNewSpace;      // the New Space dialog, for a folded tab list

  void begin();
  void switchTo(const std::string& id);
  void switchAt(int index);
  // Adds a space to the list and, with spaces on, switches to it.
  void add(const std::string& name, std::optional<std::string> icon, bool sharesSignIns);
  // Also closes the space's parked tabs and removes its session file and, unless it shares sign-ins, its
  // website data.
  void remove(const std::string& id);
  void loadParked();
  void dropParked();
  void usesSpacesChanged(bool on);
  void startNew();

 private:
  Browser& browser_;
};

}  // namespace tolva
