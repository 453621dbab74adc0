/*
 * Holds the tree and changes it by copy: an edit takes roots(), alters the copy and hands it to
 * replace, which publishes it and then queues the write. An edit that is refused returns before
 * replace, so neither the published tree nor the file changes. Nodes given to insert and merge
 * pass through makeKeepable, while add and update check the address themselves. load belongs
 * before the first edit, since it overwrites roots and finds out whether an unreadable file still
 * stands in the way of writing.
 */
#include "places/Bookmarks.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"

namespace fs = std::filesystem;

namespace tolva {
namespace {

// Ids from outside (extensions) may come in lower case; the tree holds upper case.
std::string idOf(const std::string& text) {
  // Text that is not a UUID is passed on unchanged, so the lookup that follows simply finds no
  // match.
  std::string id = Bookmark::canonicalID(text);
  return id.empty() ? text : id;
}

// U+0085 (next line) is a control character by category, which g_unichar_isspace does not count as
// space.
bool isBlank(gunichar c) { return g_unichar_isspace(c) || c == 0x85; }

// White space and line ends off both ends, Unicode ones included.
std::string trimmedName(const std::string& text) {
  // The GLib stepping calls below need valid UTF-8, so other text comes back untrimmed.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && isBlank(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back a whole character, not a byte: "A" plus a no-break space is three bytes, and both
    // bytes of the space go at once.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (!last || !isBlank(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

void appendTo(Bookmark& folder, Bookmark node) {
  if (!folder.children) folder.children.emplace();
  folder.children->push_back(std::move(node));
}

// The first folder with that id, searching inside links' children too.
Bookmark* folderIn(std::vector<Bookmark>& nodes, const std::string& id) {
  // The result points into these vectors and holds only until a list on its path changes. A link
  // with the wanted id is passed over and the search goes on.
  for (auto& node : nodes) {
    if (node.id == id && node.isFolder()) return &node;
    if (node.children)
      if (Bookmark* found = folderIn(*node.children, id)) return found;
  }
  return nullptr;
}

// Serves const and mutable lists, returning a pointer of matching constness. The return type is
// spelled out because `&node` and `nullptr` would deduce different types.
template <class Nodes>
auto nodeIn(Nodes& nodes, const std::string& id) -> decltype(&nodes[0]) {
  for (auto& node : nodes) {
    if (node.id == id) return &node;
    if (node.children)
      if (auto found = nodeIn(*node.children, id)) return found;
  }
  return nullptr;
}

std::optional<Bookmark> takeFirst(std::vector<Bookmark>& nodes, const std::string& id) {
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    if (it->id == id) {
      Bookmark taken = std::move(*it);
      // Erasing invalidates `it`, so the node is moved out first and the function returns without
      // going on with the loop.
      nodes.erase(it);
      return taken;
    }
    if (it->children)
      if (auto taken = takeFirst(*it->children, id)) return taken;
  }
  return std::nullopt;
}

void removeAll(std::vector<Bookmark>& nodes, const std::string& id) {
  // Erasing before descending avoids walking subtrees that are going away. Unlike takeFirst, this
  // does not stop at one match.
  std::erase_if(nodes, [&](const Bookmark& node) { return node.id == id; });
  for (auto& node : nodes)
    if (node.children) removeAll(*node.children, id);
}

void collectFolders(const std::vector<Bookmark>& nodes, int depth, std::vector<Bookmarks::NestedFolder>& out) {
  for (const auto& node : nodes) {
    // A link is skipped together with anything stored under it.
    if (!node.isFolder()) continue;
    out.push_back({node.id, node.title, depth});
    if (node.children) collectFolders(*node.children, depth + 1, out);
  }
}

void collectURLs(const std::vector<Bookmark>& nodes, std::vector<std::string>& out) {
  for (const auto& node : nodes) {
    if (node.url) {
      if (Bookmark::parses(*node.url)) out.push_back(*node.url);
    } else if (node.children) {
      collectURLs(*node.children, out);
    }
  }
}

// False when the node itself is a link that may not be kept.
bool makeKeepable(Bookmark& node) {
  if (node.url && !Bookmark::openable(*node.url)) return false;
  std::string id = Bookmark::canonicalID(node.id);
  // Only the form is checked: two nodes sharing one valid UUID both keep it.
  node.id = id.empty() ? Bookmark::newID() : id;
  // keepable calls back into this function, so the rule reaches every depth; a folder that loses
  // all its links stays as an empty one.
  if (node.children) *node.children = Bookmarks::keepable(std::move(*node.children));
  return true;
}

}  // namespace

Bookmarks::Bookmarks(fs::path file) : file_(std::move(file)) {}

void Bookmarks::load() {
  auto document = AtomicFile::loadJson(file_);  // sets aside a file that does not parse
  std::optional<std::vector<Bookmark>> tree;
  if (document) {
    tree = Bookmark::decode(*document);
    if (!tree) {
      g_warning("bookmarks: %s holds no readable bookmark tree; moved aside", file_.c_str());
      Storage::quarantine(file_);
    }
  }
  std::error_code ec;
  // True when no tree was decoded and the file is still in place. A missing file leaves it false,
  // so the first save can create one.
  unreadableInPlace_ = !tree && fs::exists(file_, ec);
  if (tree) roots.set(std::move(*tree));
}

std::size_t Bookmarks::count(const std::vector<Bookmark>& nodes) {
  std::size_t n = 0;
  for (const auto& node : nodes) {
    if (node.url) ++n;
    else if (node.children) n += count(*node.children);
  }
  return n;
}

std::vector<std::string> Bookmarks::allURLs(const std::vector<Bookmark>& nodes) {
  std::vector<std::string> out;
  collectURLs(nodes, out);
  return out;
}

std::vector<Bookmarks::NestedFolder> Bookmarks::folders(const std::vector<Bookmark>& nodes, int depth) {
  std::vector<NestedFolder> out;
  collectFolders(nodes, depth, out);
  return out;
}

bool Bookmarks::contains(const std::string& url, const std::vector<Bookmark>& nodes) {
  for (const auto& node : nodes) {
    // A folder's absent url equals no string, not even an empty one.
    if (node.url == url) return true;
    if (node.children && contains(url, *node.children)) return true;
  }
  return false;
}

bool Bookmarks::holds(const std::string& id, const Bookmark& node) {
  std::string wanted = idOf(id);
  if (node.id == wanted) return true;
  if (!node.children) return false;
  for (const auto& child : *node.children)
    if (holds(wanted, child)) return true;
  return false;
}

std::optional<Bookmark> Bookmarks::find(const std::string& id, const std::vector<Bookmark>& nodes) {
  if (const Bookmark* node = nodeIn(nodes, idOf(id))) return *node;
  return std::nullopt;
}

std::vector<Bookmark> Bookmarks::keepable(std::vector<Bookmark> nodes) {
  std::erase_if(nodes, [](Bookmark& node) { return !makeKeepable(node); });
  return nodes;
}

Bookmarks::AddResult Bookmarks::add(const std::string& url, const std::string& title) {
  if (!Bookmark::openable(url)) return AddResult::refused;
  // Compares exact text, so two spellings that differ by a trailing slash count as two addresses.
  if (contains(url, roots())) return AddResult::alreadyKept;
  auto tree = roots();
  tree.push_back(Bookmark::link(title, url));
  replace(std::move(tree));
  return AddResult::added;
}

Bookmark Bookmarks::newFolder(const std::string& name, const std::optional<std::string>& parent) {
  std::string title = trimmedName(name);
  if (title.empty()) title = untitledFolder;
  // The dereference holds because insert refuses only links, and a node from Bookmark::folder has
  // no url.
  return *insert(Bookmark::folder(title, {}), parent);
}

std::optional<Bookmark> Bookmarks::insert(Bookmark node, const std::optional<std::string>& parent) {
  if (!makeKeepable(node)) return std::nullopt;
  auto tree = roots();
  // Points into the local copy, so appending through it leaves the published tree alone until
  // replace. An id that belongs to a link gives null and lands the node at the top level.
  Bookmark* folder = parent ? folderIn(tree, idOf(*parent)) : nullptr;
  if (folder) appendTo(*folder, node);
  else tree.push_back(node);
  replace(std::move(tree));
  return node;
}

void Bookmarks::remove(const std::string& id) {
  auto tree = roots();
  removeAll(tree, idOf(id));
  replace(std::move(tree));
}

bool Bookmarks::move(const std::string& id, const std::optional<std::string>& target) {
  std::string moving = idOf(id);
  if (target && idOf(*target) == moving) return false;
  auto tree = roots();
  // The node leaves only the local copy; the refusals below drop that copy and the published tree
  // stays whole.
  auto taken = takeFirst(tree, moving);
  if (!taken) return false;
  if (!target) {
    tree.push_back(std::move(*taken));
  } else {
    std::string into = idOf(*target);
    // Once A is taken out, its subfolder B has left `tree` with it; this check also refuses the
    // move when another node elsewhere carries B's id.
    if (holds(into, *taken)) return false;
    Bookmark* folder = folderIn(tree, into);
    if (!folder) return false;
    appendTo(*folder, std::move(*taken));
  }
  replace(std::move(tree));
  return true;
}

std::vector<Bookmark> Bookmarks::merge(std::vector<Bookmark> imported, const std::string& source) {
  imported = keepable(std::move(imported));
  // Must come before the erase below: an import with nothing to keep leaves the earlier one in
  // place.
  if (imported.empty()) return {};
  auto tree = roots();
  // Looks at the top level only, so a marked node since moved into a folder stays. With one own
  // folder and three marked nodes, one node remains and the import goes into a new folder.
  std::erase_if(tree, [&](const Bookmark& node) { return node.importedFrom == source; });
  if (tree.empty()) {
    // Marked one by one, so the next import from there replaces them instead of adding a second copy.
    tree = imported;
    for (auto& node : tree) node.importedFrom = source;
  } else {
    Bookmark folder = Bookmark::folder(source, imported);
    folder.importedFrom = source;
    tree.push_back(std::move(folder));
  }
  replace(std::move(tree));
  return imported;
}

bool Bookmarks::update(const std::string& id, const std::optional<std::string>& title,
                       const std::optional<std::string>& url) {
  auto tree = roots();
  Bookmark* node = nodeIn(tree, idOf(id));
  if (!node) return false;
  // An address given for a folder is ignored, not refused: the title is still applied and the
  // result is true.
  bool readdresses = url && node->url;
  if (readdresses && !Bookmark::openable(*url)) return false;
  if (title) node->title = *title;
  if (readdresses) node->url = *url;
  replace(std::move(tree));
  return true;
}

void Bookmarks::replace(std::vector<Bookmark> tree) {
  // Set before saving, because save takes its snapshot from roots().
  roots.set(std::move(tree));
  save();
}

void Bookmarks::save() {
  if (unreadableInPlace_) {
    std::error_code ec;
    // Writing may also go ahead when setting aside failed but the file is gone by now. Otherwise
    // the change lives in memory only, and the next save tries again.
    unreadableInPlace_ = !Storage::quarantine(file_) && fs::exists(file_, ec);
    if (unreadableInPlace_) {
      g_warning("bookmarks: %s could not be set aside; not overwriting it", file_.c_str());
      return;
    }
  }
  // The capture copies the tree, so encoding can run later without reading roots, which belongs to
  // the main thread.
  WriteQueue::shared().write(
      file_, [snapshot = roots()] { return Bookmark::encode(snapshot); }, Store::bookmarks);
}

}  // namespace tolva
