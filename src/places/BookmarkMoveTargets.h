#pragma once
#include <string>
#include <vector>

#include "places/Bookmark.h"
#include "places/Bookmarks.h"

namespace tolva {

// The folders a node may be moved into from its "Move to" menu, after the "Top Level" entry the menu
// always offers. A folder is never offered for itself or for anything inside it; the folder that already
// holds the node is (moving there puts it at the end).
struct BookmarkMoveTargets {
  static constexpr const char* indent = "   ";  // per level of depth

  // Every folder of the tree in walking order, without the node and its descendants.
  static std::vector<Bookmarks::NestedFolder> forNode(const std::vector<Bookmark>& roots, const std::string& nodeId);
  // The menu entry's text: the indent once per level, then the title.
  static std::string label(const Bookmarks::NestedFolder& folder);
};

}  // namespace tolva
