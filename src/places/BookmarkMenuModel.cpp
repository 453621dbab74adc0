/*
 * Turns stored bookmark nodes into menu items by mutual recursion: items asks item for each node,
 * item asks folderContents for a folder's submenu, and folderContents goes back to items one level
 * down. Nothing is kept between calls, so a changed tree needs a fresh call.
 */
#include "places/BookmarkMenuModel.h"

namespace tolva {

std::vector<BookmarkMenuModel::Item> BookmarkMenuModel::bookmarksSection(const std::vector<Bookmark>& roots) {
  if (roots.empty()) return {};
  std::vector<Item> out{Item{Item::Kind::separator, {}, {}, {}, {}}};
  for (auto& item : items(roots)) out.push_back(std::move(item));
  return out;
}

std::vector<BookmarkMenuModel::Item> BookmarkMenuModel::items(const std::vector<Bookmark>& nodes) {
  std::vector<Item> out;
  for (const auto& node : nodes)
    if (auto one = item(node)) out.push_back(std::move(*one));
  return out;
}

std::optional<BookmarkMenuModel::Item> BookmarkMenuModel::item(const Bookmark& node) {
  if (node.url) {
    // An address that cannot be opened has no item, like one that does not parse.
    if (!Bookmark::openable(*node.url)) return std::nullopt;
    return Item{Item::Kind::link, node.title, *node.url, {}, {}};
  }
  return Item{Item::Kind::folder, node.title, {}, node.id, folderContents(node)};
}

std::vector<BookmarkMenuModel::Item> BookmarkMenuModel::folderContents(const Bookmark& folder) {
  auto out = folder.children ? items(*folder.children) : std::vector<Item>{};
  // Tests the built items, not the stored children, so a folder whose links were all refused gets
  // the placeholder too.
  if (out.empty()) out.push_back(Item{Item::Kind::empty, emptyTitle, {}, {}, {}});
  return out;
}

}  // namespace tolva
