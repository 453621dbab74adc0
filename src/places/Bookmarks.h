#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Published.h"
#include "places/Bookmark.h"

namespace tolva {

// The person's bookmark tree, kept in memory as the published top level and rewritten whole to
// "bookmarks.json" after every change by the shared WriteQueue (successive writes land in order; a newer
// tree replaces one still waiting). Main thread only. Shows no text: callers word their own feedback.
//
// Addresses are kept only when Bookmark::openable allows them: a "javascript:" link arriving from an
// import or an extension never reaches the tree.
class Bookmarks {
 public:
  static constexpr const char* fileName = "bookmarks.json";
  static constexpr const char* untitledFolder = "New Folder";  // stored as is, in every language

  // A folder of the tree with how deep it stands (0 for the top level): the "Move to" targets.
  struct NestedFolder {
    std::string id;
    std::string title;
    int depth = 0;
    bool operator==(const NestedFolder&) const = default;
  };

  enum class AddResult { added, alreadyKept, refused };

  // `file` is the support folder's "bookmarks.json" in the program; tests pass their own.
  explicit Bookmarks(std::filesystem::path file);
  Bookmarks(const Bookmarks&) = delete;
  Bookmarks& operator=(const Bookmarks&) = delete;

  // Reads the file once, at start-up. Missing or unreadable: the tree stays empty. Not decodable as a
  // bookmark tree: the file is set aside (Storage::quarantine) before anything could overwrite it.
  void load();

  // The top-level nodes in display order. Every change assigns it once (one notice), then saves.
  Published<std::vector<Bookmark>> roots;

  // Queries over any node list, usually roots(). Walks are depth first in stored order.
  // Links among the nodes and inside their folders; folders are not counted.
  static std::size_t count(const std::vector<Bookmark>& nodes);
  // Addresses of every link in walking order, skipping those that do not parse as a URL.
  static std::vector<std::string> allURLs(const std::vector<Bookmark>& nodes);
  // Every folder, each followed by its own folders one level deeper.
  static std::vector<NestedFolder> folders(const std::vector<Bookmark>& nodes, int depth = 0);
  // Whether some node at any depth has exactly this address.
  static bool contains(const std::string& url, const std::vector<Bookmark>& nodes);
  // Whether the node is `id` or has it anywhere inside (keeps a folder out of its own subtree).
  static bool holds(const std::string& id, const Bookmark& node);
  // The first node with that id at any depth.
  static std::optional<Bookmark> find(const std::string& id, const std::vector<Bookmark>& nodes);
  // The nodes as the store would keep them: links whose address is not openable are dropped (with
  // anything inside them), and an id that is not a UUID is replaced by a fresh one.
  static std::vector<Bookmark> keepable(std::vector<Bookmark> nodes);

  // Appends a link at the end of the top level unless the address is kept anywhere already (nothing is
  // written then) or is not openable. An empty title becomes the address's short title.
  AddResult add(const std::string& url, const std::string& title);
  // A folder named by the trimmed name ("New Folder" when nothing is left), placed as insert places it.
  Bookmark newFolder(const std::string& name, const std::optional<std::string>& parent);
  // Appends the node to the end of the first folder with id `parent`, or of the top level when there is
  // no parent or no such folder. A link whose address is not openable is refused (nullopt, nothing
  // written); refused links inside a folder are left out. Returns the node as kept.
  std::optional<Bookmark> insert(Bookmark node, const std::optional<std::string>& parent);
  // Removes every node with that id and its subtree. Saved also when nothing matched.
  void remove(const std::string& id);
  // Appends the first node with `id` to the end of folder `target`, or of the top level for none. A move
  // into itself, into something inside it, onto a link or an unknown id changes and writes nothing
  // (false).
  bool move(const std::string& id, const std::optional<std::string>& target);
  // Puts another browser's bookmarks in. What an earlier import from the same `source` made at the top
  // level is replaced; the person's own nodes are never touched, whatever their titles. Into a tree that
  // is empty after that, the nodes become the top level; otherwise they go into a new folder named
  // `source` at the end. Links that are not openable are dropped. Returns the nodes as kept (empty when
  // nothing was imported) for the caller's count and icon copying.
  std::vector<Bookmark> merge(std::vector<Bookmark> imported, const std::string& source);
  // Edits the first node with `id`: a given title replaces the title; a given address replaces a link's
  // address (a folder never gains one). Unknown id, or an address that is not openable for a link:
  // nothing changes or is written (false).
  bool update(const std::string& id, const std::optional<std::string>& title,
              const std::optional<std::string>& url);

  // Queues the write of the current tree.
  void save();

  const std::filesystem::path& file() const { return file_; }

 private:
  void replace(std::vector<Bookmark> tree);

  std::filesystem::path file_;
  // An unreadable file that could not be set aside: it must not be overwritten, so writes try again to
  // set it aside first.
  bool unreadableInPlace_ = false;
};

}  // namespace tolva
