#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "places/Bookmark.h"
#include "places/Bookmarks.h"

namespace tolva {

// The editable tree of the bookmarks dropdown and panel, without a toolkit: what each line shows, which
// folders are open, and what a click, a menu entry or a drop does. All changes go through the store; the
// outline keeps only which folders are open, so the dropdown and the panel each have their own.
class BookmarkOutlineModel {
 public:
  static constexpr int indentPerLevel = 18;  // points per level of depth

  // One line under an open folder, or of the top level.
  struct Line {
    enum class Kind { node, empty };  // empty: the "Empty" line of an open folder with nothing inside
    Kind kind = Kind::node;
    std::string id;
    std::string title;
    bool isFolder = false;
    int depth = 0;
    std::string url;                   // a link's stored address
    std::string letter;                // a link's tile letter ("•" without a host)
    std::string iconHost;              // lower-cased host of a link's site icon; empty when none
    std::optional<std::size_t> count;  // a folder with something inside: the links in it at any depth
    int inset = 0;                     // leading padding
    bool operator==(const Line&) const = default;
  };

  // `open` is what opening a link means to the embedding view; it only ever gets openable addresses.
  BookmarkOutlineModel(Bookmarks& store, std::function<void(const std::string& url)> open);

  Bookmarks& store() { return store_; }

  // The lines of the top level.
  std::vector<Line> topLines() const;
  // The lines below an open folder: its nodes one level deeper, or the one "Empty" line.
  static std::vector<Line> childLines(const Bookmark& folder, int depth);
  static Line line(const Bookmark& node, int depth);
  // Every line as shown, open folders followed by what they hold.
  std::vector<Line> visibleLines() const;

  bool isOpen(const std::string& folderId) const { return expanded_.count(folderId) > 0; }
  void toggle(const std::string& folderId);
  void setOpen(const std::string& folderId, bool open);
  void closeAll() { expanded_.clear(); }

  // A click on a line: opens a link, opens or closes a folder.
  void click(const std::string& id);
  // Opens the address when it may be opened now (checked again at this moment, whatever was stored);
  // false when refused.
  bool open(const std::string& url);

  // The context menu's "Move to" targets of a node: every folder but itself and what it holds.
  std::vector<Bookmarks::NestedFolder> moveTargets(const std::string& id) const;
  bool moveTo(const std::string& id, const std::optional<std::string>& folder);
  void remove(const std::string& id);
  // "New Folder Inside…": a trimmed, non-empty name makes the folder, and the parent opens to show it.
  bool createFolder(const std::string& name, const std::string& parent);

  // A drop of dragged text onto a folder, or onto the outline itself (the top level). Only a node id
  // moves anything; false when nothing changed.
  bool drop(const std::string& text, const std::optional<std::string>& target);

 private:
  Bookmarks& store_;
  std::function<void(const std::string&)> open_;
  std::set<std::string> expanded_;
};

}  // namespace tolva
