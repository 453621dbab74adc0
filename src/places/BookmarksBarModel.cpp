/*
 * Turns stored top-level bookmark nodes into plain items that say what the bar draws, what a click
 * does and what the context menu lists. items() runs item() over the roots in order, and item()
 * splits on folder or link. Both work from their arguments alone, so the caller asks again after
 * the bookmarks change.
 */
#include "places/BookmarksBarModel.h"

#include <glib.h>

#include "core/UrlBits.h"
#include "places/BookmarkMoveTargets.h"
#include "places/Mark.h"

namespace tolva {
namespace {

std::string lowerHost(const std::string& url) {
  std::string host = UrlBits::host(url);
  // g_utf8_strdown needs valid UTF-8, so a host with broken bytes gives an empty string, as no
  // host does.
  if (host.empty() || !g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr)) return {};
  char* down = g_utf8_strdown(host.data(), static_cast<gssize>(host.size()));
  std::string out = down ? down : "";
  g_free(down);
  return out;
}

}  // namespace

std::vector<BookmarksBarModel::Item> BookmarksBarModel::items(const std::vector<Bookmark>& roots) {
  std::vector<Item> out;
  out.reserve(roots.size());
  for (const auto& node : roots) out.push_back(item(node, roots));
  return out;
}

BookmarksBarModel::Item BookmarksBarModel::item(const Bookmark& node, const std::vector<Bookmark>& roots) {
  Item out;
  out.id = node.id;
  out.title = node.title;
  out.isFolder = node.isFolder();
  if (node.isFolder()) {
    out.tooltip = node.title;
    out.click = Click::popUpFolder;
    out.menu = {Entry::newFolderInside, Entry::moveTo, Entry::divider, Entry::removeFolder};
  } else {
    const std::string& url = *node.url;
    out.tooltip = url;
    // The "www." prefix stays: it is the host as written.
    out.iconHost = lowerHost(url);
    out.letter = Mark::letterFor(out.iconHost);
    if (Bookmark::openable(url)) {
      out.click = Click::open;
      out.url = url;
      out.menu = {Entry::open, Entry::divider};
    }
    // Added for every link, so one that may not be opened has just these three, with click at
    // nothing and url empty.
    out.menu.insert(out.menu.end(), {Entry::moveTo, Entry::divider, Entry::removeBookmark});
  }
  out.moveTargets = BookmarkMoveTargets::forNode(roots, node.id);
  return out;
}

bool BookmarksBarModel::canAddThisPage(bool hasCurrentTab, bool currentTabIsBlank) {
  return hasCurrentTab && !currentTabIsBlank;
}

}  // namespace tolva
