#pragma once
#include <filesystem>
#include <system_error>

#include "OwnSettings.h"
#include "browser/Browser.h"

namespace tolva::test {

// Begins a browser on a test's own settings: its spaces in the test's folder and no saved tabs from an
// earlier case of this process, so it starts with one blank tab.
inline void beginAfresh(Browser& browser, OwnSettings& world) {
  browser.spacesModel.spacesFolder = world.dir.path();
  browser.attachPreferences(world.prefs);
  browser.spaces.begin();
  std::error_code ec;
  std::filesystem::remove(*Session::url(Space::defaultID), ec);
  browser.session.restore();
}

}  // namespace tolva::test
