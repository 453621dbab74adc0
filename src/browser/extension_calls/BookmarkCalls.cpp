/*
 * Serves the bookmarks calls of extensions from the browser's bookmark store, translating its
 * nodes to and from JSON. answer() takes a snapshot of the roots and picks a branch by member
 * name: reads work on that snapshot, while changes go to the store and then look the node up
 * afresh through placed(). The store's top level has no folder of its own, so a made-up root and
 * bar are wrapped around it, and top-level nodes report the bar as their parent. Lookups by id
 * walk the whole flattened tree.
 */
#include "browser/extension_calls/BookmarkCalls.h"

#include <glib.h>

#include <algorithm>

#include "browser/Browser.h"
#include "places/Bookmarks.h"

using nlohmann::json;

namespace tolva {

namespace {

// Lower-cases by Unicode rules rather than byte by byte, so titles outside ASCII match too. GLib
// allocates the result, which is why it is copied and freed.
std::string lower(const std::string& text) {
  gchar* down = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = down ? down : "";
  g_free(down);
  return out;
}

// A missing key and a value of another type both give none, so callers treat malformed details as
// absent. The contains() test must come before the indexing, as a const json object may not be
// indexed by a key it lacks.
std::optional<std::string> stringAt(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return object[key].get<std::string>();
}

// Gives a reference into args, or to a shared null when the position is absent, so args must
// outlive the result.
const json& argAt(const json& args, std::size_t position) {
  static const json none;
  return args.is_array() && args.size() > position ? args[position] : none;
}

// The id of a member that changes a node: a UUID in either case, upper-cased; empty for anything else.
std::string changedID(const json& args) {
  const json& first = argAt(args, 0);
  return first.is_string() ? Bookmark::canonicalID(first.get<std::string>()) : std::string();
}

json flatObjects(const std::vector<BookmarkCalls::Entry>& entries) {
  json out = json::array();
  for (const auto& entry : entries) out.push_back(BookmarkCalls::nodeObject(entry.node, entry.parentId, entry.index, false));
  return out;
}

// The node's object at its place now, or null when no node has the id.
json placed(Bookmarks& store, const std::string& id) {
  const auto entry = BookmarkCalls::locate(id, store.roots());
  return entry ? BookmarkCalls::nodeObject(entry->node, entry->parentId, entry->index, false) : json(nullptr);
}

json search(const std::vector<Bookmark>& roots, const json& first) {
  std::string query;
  std::optional<std::string> url, title;
  if (first.is_string()) {
    query = first.get<std::string>();
  } else if (first.is_object()) {
    query = stringAt(first, "query").value_or("");
    url = stringAt(first, "url");
    title = stringAt(first, "title");
  }
  std::vector<std::string> words;
  const std::string lowered = lower(query);
  // Splits at spaces and skips empty pieces: "foo  bar" gives "foo" at 0, nothing at 4 and "bar"
  // at 5. An empty query leaves no words, and then every node passes the word test below, folders
  // included.
  for (std::size_t at = 0; at <= lowered.size();) {
    const std::size_t space = std::min(lowered.find(' ', at), lowered.size());
    if (space > at) words.push_back(lowered.substr(at, space - at));
    at = space + 1;
  }
  std::vector<BookmarkCalls::Entry> kept;
  for (auto& entry : BookmarkCalls::flatten(roots, BookmarkCalls::barID)) {
    const Bookmark& node = entry.node;
    // url and title must match exactly, case included, unlike the query words. A folder has no
    // address, so a url filter leaves it out.
    if (url && node.url != *url) continue;
    if (title && node.title != *title) continue;
    // Each word may be found in either the title or the address. No word contains a space, so none
    // can match across the join.
    const std::string text = lower(node.title + " " + node.url.value_or(""));
    if (!std::all_of(words.begin(), words.end(), [&](const std::string& word) { return text.find(word) != std::string::npos; }))
      continue;
    kept.push_back(std::move(entry));
  }
  return flatObjects(kept);
}

// The new node at its place; none when the store refuses its address.
std::optional<json> create(Bookmarks& store, const json& first) {
  const json details = first.is_object() ? first : json::object();
  const std::string title = stringAt(details, "title").value_or("");
  std::optional<std::string> parent;
  // A parentId that is no UUID counts as not given.
  if (auto given = stringAt(details, "parentId"); given && !Bookmark::canonicalID(*given).empty())
    parent = Bookmark::canonicalID(*given);
  std::optional<std::string> url = stringAt(details, "url");
  // An empty or unparsable address is dropped, and the node is then made as a folder.
  if (url && (url->empty() || !Bookmark::parses(*url))) url.reset();
  // An address the store would refuse ("javascript:", "data:") is told, not turned into a folder.
  if (url && !Bookmark::openable(*url)) return std::nullopt;
  Bookmark node = url ? Bookmark::link(title, *url) : Bookmark::folder(title, {});
  const auto kept = store.insert(std::move(node), parent);
  if (!kept) return std::nullopt;
  // Where the node really went: a parent that names no folder puts it at the end of the top level.
  return placed(store, kept->id);
}

}  // namespace

// index is the node's position within its own parent. The children flag matters for folders only:
// a link returns early without the key, while a folder asked for its children gets a list even
// when it is empty.
json BookmarkCalls::nodeObject(const Bookmark& node, const std::string& parentId, int index, bool children) {
  json out = {{"id", node.id}, {"parentId", parentId}, {"index", index}, {"title", node.title},
              {"dateAdded", 0}, {"syncing", false}};
  if (node.url) {
    out["url"] = *node.url;
    return out;
  }
  out["dateGroupModified"] = 0;
  if (children) {
    json list = json::array();
    if (node.children)
      for (std::size_t i = 0; i < node.children->size(); ++i)
        list.push_back(nodeObject((*node.children)[i], node.id, static_cast<int>(i), true));
    out["children"] = std::move(list);
  }
  return out;
}

// Stands for the store's top level, with the roots as its children. It is built here for each
// answer and is not a node that locate() can find.
json BookmarkCalls::barNode(const std::vector<Bookmark>& roots, bool children) {
  json out = {{"id", barID}, {"parentId", rootID}, {"index", 0}, {"title", "Bookmarks"}, {"dateAdded", 0},
              {"folderType", "bookmarks-bar"}, {"syncing", false}};
  if (children) {
    json list = json::array();
    for (std::size_t i = 0; i < roots.size(); ++i) list.push_back(nodeObject(roots[i], barID, static_cast<int>(i), true));
    out["children"] = std::move(list);
  }
  return out;
}

// Carries no parentId or index, being the top of the tree; the bar is its one child.
json BookmarkCalls::rootNode(const std::vector<Bookmark>& roots) {
  return {{"id", rootID}, {"title", ""}, {"dateAdded", 0}, {"syncing", false},
          {"children", json::array({barNode(roots, true)})}};
}

// Lists a folder before its contents, depth first. Each index restarts within its folder: a folder
// at 0 holding two links, followed by another link, gives 0, 0, 1, 1.
std::vector<BookmarkCalls::Entry> BookmarkCalls::flatten(const std::vector<Bookmark>& nodes, const std::string& parentId) {
  std::vector<Entry> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    out.push_back({nodes[i], parentId, static_cast<int>(i)});
    if (nodes[i].children) {
      auto inner = flatten(*nodes[i].children, nodes[i].id);
      out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    }
  }
  return out;
}

// Compares ids exactly as given, so a caller that accepts either case must canonicalise first, as
// changedID() does.
std::optional<BookmarkCalls::Entry> BookmarkCalls::locate(const std::string& id, const std::vector<Bookmark>& roots) {
  for (auto& entry : flatten(roots, barID))
    if (entry.node.id == id) return std::move(entry);
  return std::nullopt;
}

void BookmarkCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (!call.browser.bookmarks) return reply(nullptr, call.api + " isn't available in Tolva");
  answer(*call.browser.bookmarks, call.api, call.args, std::move(reply));
}

void BookmarkCalls::answer(Bookmarks& store, const std::string& api, const json& args, ExtensionReply reply) {
  const json& first = argAt(args, 0);
  // Taken before any change, so it is out of date after an update, move or create; placed() reads
  // the roots again for that reason.
  const std::vector<Bookmark> roots = store.roots();
  // "bookmarks.getTree" becomes "getTree". Without a dot, npos + 1 wraps to 0 and the whole name
  // is kept.
  const std::string member = api.substr(api.find('.') + 1);

  if (member == "getTree") return reply(json::array({rootNode(roots)}), std::nullopt);
  if (member == "getSubTree") {
    if (!first.is_string()) return reply(json::array(), std::nullopt);
    const std::string id = first.get<std::string>();
    if (id == rootID) return reply(json::array({rootNode(roots)}), std::nullopt);
    if (id == barID) return reply(json::array({barNode(roots, true)}), std::nullopt);
    const auto entry = locate(id, roots);
    if (!entry) return reply(json::array(), std::nullopt);
    return reply(json::array({nodeObject(entry->node, entry->parentId, entry->index, true)}), std::nullopt);
  }
  if (member == "getChildren") {
    // No usable id means the bar. An id that names a link or no node at all ends in an empty list,
    // not an error.
    const std::string id = first.is_string() ? first.get<std::string>() : std::string(barID);
    if (id == rootID) return reply(json::array({barNode(roots, false)}), std::nullopt);
    std::vector<Bookmark> list;
    if (id == barID) {
      list = roots;
    } else if (auto entry = locate(id, roots); entry && entry->node.children) {
      list = *entry->node.children;
    }
    json out = json::array();
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(nodeObject(list[i], id, static_cast<int>(i), false));
    return reply(out, std::nullopt);
  }
  if (member == "get") {
    std::vector<std::string> ids;
    if (first.is_array()) {
      for (const auto& item : first)
        if (item.is_string()) ids.push_back(item.get<std::string>());
    } else if (first.is_string()) {
      ids.push_back(first.get<std::string>());
    }
    // Keeps the order and the repeats of the ids asked for, and leaves out those that name no
    // node.
    std::vector<Entry> found;
    for (const auto& id : ids)
      if (auto entry = locate(id, roots)) found.push_back(std::move(*entry));
    return reply(flatObjects(found), std::nullopt);
  }
  if (member == "getRecent") {
    // A negative count asks for nothing.
    const std::int64_t wanted = first.is_number_integer() ? std::max<std::int64_t>(first.get<std::int64_t>(), 0) : 10;
    std::vector<Entry> links;
    for (auto& entry : flatten(roots, barID))
      if (entry.node.url) links.push_back(std::move(entry));
    // Recent goes by place in the tree, as no dates are read: links A, B, C with 2 wanted give C,
    // B. The size test below keeps resize() from ever padding the list with empty entries.
    std::reverse(links.begin(), links.end());
    if (links.size() > static_cast<std::size_t>(wanted)) links.resize(static_cast<std::size_t>(wanted));
    return reply(flatObjects(links), std::nullopt);
  }
  if (member == "search") return reply(search(roots, first), std::nullopt);
  if (member == "create") {
    auto made = create(store, first);
    if (!made) return reply(nullptr, std::string(notKept));
    return reply(std::move(*made), std::nullopt);
  }
  if (member == "update" || member == "move" || member == "remove" || member == "removeTree") {
    // Only a malformed id is refused here. A well-formed one that names no node goes on to the
    // store, and update and move then answer null through placed().
    const std::string id = changedID(args);
    if (id.empty()) return reply(nullptr, std::string(noSuchBookmark));
    const json& second = argAt(args, 1);
    if (member == "update") {
      const auto title = stringAt(second, "title");
      const auto url = stringAt(second, "url");
      // A link's new address must be one the store keeps; a folder never takes one, so it is not checked.
      const auto node = Bookmarks::find(id, roots);
      if (node && node->url && url && !Bookmark::openable(*url)) return reply(nullptr, std::string(notKept));
      store.update(id, title, url);
      return reply(placed(store, id), std::nullopt);
    }
    if (member == "move") {
      std::optional<std::string> parent;
      if (auto given = stringAt(second, "parentId"); given && !Bookmark::canonicalID(*given).empty())
        parent = Bookmark::canonicalID(*given);
      // Only parentId is read from the destination, so an index given there has no effect; the
      // answer tells where the node ended up.
      store.move(id, parent);
      return reply(placed(store, id), std::nullopt);
    }
    store.remove(id);
    return reply(nullptr, std::nullopt);
  }
  reply(nullptr, api + " isn't available in Tolva");
}

}  // namespace tolva
