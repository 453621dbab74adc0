#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/Lifetime.h"

namespace tolva {

class Browser;

// The bookmark commands: keeping the current page, a new folder after asking its name, and opening a kept
// address. The tree itself and what it may hold are the Bookmarks store's (the browser's `bookmarks`).
class BookmarkActions {
 public:
  explicit BookmarkActions(Browser& browser);
  BookmarkActions(const BookmarkActions&) = delete;
  BookmarkActions& operator=(const BookmarkActions&) = delete;

  // Keeps the current page's address, or says it is kept already; nothing without a page.
  void bookmarkThisPage();
  // The New Folder question; `done` gets the name as typed when Create is pressed.
  void askFolderName(std::function<void(const std::string& name)> done);
  // Asks for a name and makes a folder inside `parent` (none: the top level).
  void askNewFolder(const std::optional<std::string>& parent);
  // Opens a kept address in the current tab, or in a new tab after it when `newTab` (the Ctrl key held),
  // when there is no current tab or its video floats. Addresses a bookmark may not hold are refused
  // (false) however they got here.
  bool openBookmark(const std::string& url, bool newTab = false);
  // The same from the bookmarks dropdown or panel, which close first.
  bool openBookmarkClosingPanels(const std::string& url, bool newTab = false);

 private:
  Browser& browser_;
  Lifetime lifetime_;  // for answers that come back later
};

}  // namespace tolva
