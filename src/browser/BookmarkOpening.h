#pragma once
#include <string>

namespace tolva {

class Browser;

// Opening a bookmark from the outline or the bar: in a new, selected tab when asked for or when no tab is
// current, else in the current tab. The address is checked again here: what the tree holds may have come
// from an import or an older file, and only openable addresses are ever loaded.
struct BookmarkOpening {
  // False when the address is refused (nothing opens).
  static bool open(Browser& browser, const std::string& url, bool newTab);
};

}  // namespace tolva
