/*
 * Lists the folders a node can go into by flattening the whole tree and striking out those found
 * inside the node, and indents titles to show depth.
 */
#include "places/BookmarkMoveTargets.h"

#include <algorithm>

namespace tolva {

std::vector<Bookmarks::NestedFolder> BookmarkMoveTargets::forNode(const std::vector<Bookmark>& roots,
                                                                  const std::string& nodeId) {
  auto targets = Bookmarks::folders(roots, 0);
  auto node = Bookmarks::find(nodeId, roots);
  // An unknown id excludes nothing here; the store's move refuses it later.
  if (!node) return targets;
  std::erase_if(targets, [&](const Bookmarks::NestedFolder& folder) { return Bookmarks::holds(folder.id, *node); });
  return targets;
}

std::string BookmarkMoveTargets::label(const Bookmarks::NestedFolder& folder) {
  std::string out;
  for (int level = 0; level < folder.depth; ++level) out += indent;
  return out + folder.title;
}

}  // namespace tolva
