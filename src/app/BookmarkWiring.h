#pragma once
#include <string>

namespace Gtk {
class Popover;
}

namespace tolva {

class Bookmarks;
class Browser;
class BrowserImport;
class Favicons;
class MainWindow;

// The bookmark views in the window: the panel in its layer while the browser is bookmarking, the bar in
// its place, and the dropdown in the bookmarks popover of whichever tab list is up. Opening a bookmark
// closes both the panel and the dropdown first.
class BookmarkWiring {
 public:
  BookmarkWiring(Browser& browser, Bookmarks& store, Favicons& icons);

  void place(MainWindow& window);
  // Fills a tab list's bookmarks popover with a dropdown of its own.
  void fillDropdown(Gtk::Popover& popover);

  // The import the panel's "Bring in from" offers; none until handed in.
  void useImport(BrowserImport* import) { import_ = import; }

  // Opens the address after closing the panel and dropdown; false when refused.
  bool open(const std::string& url, bool newTab);

 private:
  Browser& browser_;
  Bookmarks& store_;
  Favicons& icons_;
  BrowserImport* import_ = nullptr;
};

}  // namespace tolva
