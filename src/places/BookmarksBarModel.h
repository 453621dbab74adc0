#pragma once
#include <string>
#include <vector>

#include "places/Bookmark.h"
#include "places/Bookmarks.h"

namespace tolva {

// The bookmarks bar's decisions, without a toolkit: one item per top-level node, what a click on it does
// and what its context menu offers. The bar widget draws the items and calls the store or the browser.
struct BookmarksBarModel {
  enum class Click {
    open,         // open `url` (a new tab when the modifier is held or no tab is current)
    popUpFolder,  // pop up the folder's menu (BookmarkMenuModel::folderContents) at the pointer
    nothing,      // a link whose address may not be opened
  };

  // The item's context menu, in order. moveTo is a submenu: "Top Level", then, when there are any, a
  // divider and `moveTargets`.
  enum class Entry { open, divider, newFolderInside, moveTo, removeFolder, removeBookmark };

  struct Item {
    std::string id;
    std::string title;  // as stored
    bool isFolder = false;
    std::string tooltip;   // the address of a link, the title of a folder
    std::string letter;    // a link's tile letter: the host's first character upper-cased, else "•"
    std::string iconHost;  // lower-cased host whose site icon the tile shows; empty when none
    Click click = Click::nothing;
    std::string url;  // for Click::open
    std::vector<Entry> menu;
    std::vector<Bookmarks::NestedFolder> moveTargets;
    bool operator==(const Item&) const = default;
  };

  static std::vector<Item> items(const std::vector<Bookmark>& roots);
  // One top-level node as the bar shows it; `roots` gives its "Move to" targets.
  static Item item(const Bookmark& node, const std::vector<Bookmark>& roots);
  // The strip's own menu offers "New Folder…" always and "Add This Page" only for a current tab that has
  // an address.
  static bool canAddThisPage(bool hasCurrentTab, bool currentTabIsBlank);
};

}  // namespace tolva
