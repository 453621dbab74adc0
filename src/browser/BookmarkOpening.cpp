/*
 * Checks the address before any tab is touched, then either steers the current tab to it or opens
 * a new one.
 */
#include "browser/BookmarkOpening.h"

#include "browser/Browser.h"
#include "pages/Tab.h"
#include "places/Bookmark.h"

namespace tolva {

bool BookmarkOpening::open(Browser& browser, const std::string& url, bool newTab) {
  if (!Bookmark::openable(url)) return false;
  Tab* current = browser.current();
  if (newTab || !current)
    browser.openTab(url, Focus::select, Placement::afterCurrent, current);
  else
    current->go(url);
  return true;
}

}  // namespace tolva
