/*
 * Flattens the store's tree into display lines and turns clicks, menu entries and drops into store
 * calls. Lines are built from store_.roots() on each call, so they are snapshots that go stale
 * once the tree changes. The set of open folder ids is consulted by visibleLines to decide where
 * to descend. A click ends in toggle or open, while moves, removals and new folders are passed on
 * to the store.
 */
#include "places/BookmarkOutlineModel.h"

#include "core/InterfaceLanguage.h"
#include "core/Trimmed.h"
#include "places/BookmarkMoveTargets.h"
#include "places/BookmarksBarModel.h"

namespace tolva {

BookmarkOutlineModel::BookmarkOutlineModel(Bookmarks& store, std::function<void(const std::string& url)> open)
    : store_(store), open_(std::move(open)) {}

BookmarkOutlineModel::Line BookmarkOutlineModel::line(const Bookmark& node, int depth) {
  Line out;
  out.id = node.id;
  out.title = node.title;
  out.isFolder = node.isFolder();
  out.depth = depth;
  // At 18 points per level, depth 0 gives 10 and depth 2 gives 46.
  out.inset = depth * indentPerLevel + 10;
  if (node.isFolder()) {
    // A folder holding nothing but empty folders gets a count of 0; count stays unset only when
    // there are no children.
    if (node.children && !node.children->empty()) out.count = Bookmarks::count(*node.children);
  } else {
    out.url = *node.url;
    // The tile is the bar's: same letter, same icon key.
    auto item = BookmarksBarModel::item(node, {});
    out.letter = item.letter;
    out.iconHost = item.iconHost;
  }
  return out;
}

std::vector<BookmarkOutlineModel::Line> BookmarkOutlineModel::childLines(const Bookmark& folder, int depth) {
  std::vector<Line> out;
  if (!folder.children || folder.children->empty()) {
    Line empty;
    empty.kind = Line::Kind::empty;
    empty.title = tr("Empty");
    empty.depth = depth;
    // Lined up with the titles of the folder's own children.
    empty.inset = depth * indentPerLevel + 26;
    out.push_back(empty);
    return out;
  }
  for (const auto& node : *folder.children) out.push_back(line(node, depth));
  return out;
}

std::vector<BookmarkOutlineModel::Line> BookmarkOutlineModel::topLines() const {
  std::vector<Line> out;
  for (const auto& node : store_.roots()) out.push_back(line(node, 0));
  return out;
}

std::vector<BookmarkOutlineModel::Line> BookmarkOutlineModel::visibleLines() const {
  std::vector<Line> out;
  // A std::function because the lambda calls itself by name, which an auto variable would not
  // allow.
  std::function<void(const std::vector<Bookmark>&, int)> walk = [&](const std::vector<Bookmark>& nodes, int depth) {
    for (const auto& node : nodes) {
      out.push_back(line(node, depth));
      // Closing a folder leaves the ids of folders inside it in the set, so opening it again shows
      // them as they were.
      if (!node.isFolder() || !isOpen(node.id)) continue;
      if (node.children && !node.children->empty())
        walk(*node.children, depth + 1);
      else
        out.push_back(childLines(node, depth + 1).front());
    }
  };
  walk(store_.roots(), 0);
  return out;
}

void BookmarkOutlineModel::toggle(const std::string& folderId) { setOpen(folderId, !isOpen(folderId)); }

// Ids are compared as exact text with node.id, so folderId must be in the stored upper-case form.
void BookmarkOutlineModel::setOpen(const std::string& folderId, bool open) {
  if (open)
    expanded_.insert(folderId);
  else
    expanded_.erase(folderId);
}

void BookmarkOutlineModel::click(const std::string& id) {
  auto node = Bookmarks::find(id, store_.roots());
  if (!node) return;
  if (node->isFolder())
    toggle(id);
  else
    open(*node->url);
}

bool BookmarkOutlineModel::open(const std::string& url) {
  if (!Bookmark::openable(url)) return false;
  // Without a callback nothing happens, yet the result is still true: it reports that the address
  // was allowed.
  if (open_) open_(url);
  return true;
}

std::vector<Bookmarks::NestedFolder> BookmarkOutlineModel::moveTargets(const std::string& id) const {
  return BookmarkMoveTargets::forNode(store_.roots(), id);
}

bool BookmarkOutlineModel::moveTo(const std::string& id, const std::optional<std::string>& folder) {
  return store_.move(id, folder);
}

void BookmarkOutlineModel::remove(const std::string& id) { store_.remove(id); }

bool BookmarkOutlineModel::createFolder(const std::string& name, const std::string& parent) {
  std::string kept = trimmed(name);
  // Stopped here because the store would turn a blank name into "New Folder".
  if (kept.empty()) return false;
  // Open first: views rebuild on the store's change and must already see the parent open.
  expanded_.insert(parent);
  store_.newFolder(kept, parent);
  return true;
}

bool BookmarkOutlineModel::drop(const std::string& text, const std::optional<std::string>& target) {
  std::string id = Bookmark::canonicalID(trimmed(text));
  // Dragged text that is no UUID ends here; a UUID matching no node is refused by the store's
  // move.
  if (id.empty()) return false;
  return store_.move(id, target);
}

}  // namespace tolva
