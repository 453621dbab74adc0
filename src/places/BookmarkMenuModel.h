#pragma once
#include <optional>
#include <string>
#include <vector>

#include "places/Bookmark.h"

namespace tolva {

// What the main menu's Bookmarks menu and a bar folder's pop-up hold, decided without a toolkit: the
// menu widgets build one menu item per Item.
struct BookmarkMenuModel {
  // Shown, disabled, in a folder with nothing to open. The same in every interface language.
  static constexpr const char* emptyTitle = "Empty";
  // A menu attribute set on every entry built from these items (and their section), so readers such as
  // the automation tell them from the menu's fixed items.
  static constexpr const char* menuMark = "tolva-bookmark";

  struct Item {
    enum class Kind { separator, link, folder, empty };
    Kind kind = Kind::link;
    std::string title;
    std::string url;       // link: the address to open
    std::string folderId;  // folder
    // folder: its submenu, never empty (an "Empty" item stands in for nothing)
    std::vector<Item> children;
    bool operator==(const Item&) const = default;
  };

  // What follows the Bookmarks menu's fixed items: nothing for an empty tree, else a separator and the
  // items of the top level.
  static std::vector<Item> bookmarksSection(const std::vector<Bookmark>& roots);
  // One item per node that yields one, in order. A link yields one only when its address may be opened.
  static std::vector<Item> items(const std::vector<Bookmark>& nodes);
  static std::optional<Item> item(const Bookmark& node);
  // A folder's submenu or pop-up: its items, or the one "Empty" item.
  static std::vector<Item> folderContents(const Bookmark& folder);
};

}  // namespace tolva
