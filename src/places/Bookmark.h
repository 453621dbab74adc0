#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tolva {

// One node of the bookmark tree: a link when it has an address, else a folder. A value: the store
// replaces whole trees, so nodes compare by every field, children included.
struct Bookmark {
  std::string id;  // upper-case UUID text; kept across saves, moves and edits
  std::string title;
  std::optional<std::string> url;  // absent for a folder
  // A folder's nodes in order. Folders we make always have the list (maybe empty); a folder without it
  // behaves as an empty one.
  std::optional<std::vector<Bookmark>> children;
  // Set on what an import from another browser made at the top level: a later import from the same
  // browser replaces it, and never a folder of the person's own that happens to carry that name. Stored
  // under "importedFrom", a key readers of the older format skip.
  std::optional<std::string> importedFrom;

  bool isFolder() const { return !url.has_value(); }
  bool operator==(const Bookmark&) const = default;

  // A link with a fresh id; an empty title becomes the address's short title (blanks are kept).
  static Bookmark link(const std::string& title, const std::string& url);
  // A folder with a fresh id and the name as given.
  static Bookmark folder(const std::string& name, std::vector<Bookmark> children);

  // Whether a bookmark address may be kept and opened: http, https and file addresses, and
  // "about:blank" — what a typed address may be. Anything else ("javascript:", "data:", custom schemes)
  // arriving from an import or an extension is refused when stored and again when opened.
  static bool openable(const std::string& url);
  // Whether the text parses as an absolute URL at all.
  static bool parses(const std::string& url);

  // The "bookmarks.json" document: one compact array; "/" written as "\/"; text that is not UTF-8 is
  // replaced rather than losing the whole tree.
  static std::string encode(const std::vector<Bookmark>& roots);
  // nullopt when the document is not such an array: a node without "id" or "title", an id that is not a
  // UUID, or any value of the wrong kind makes the whole file unreadable. Null and missing optional keys
  // are absent; unknown keys are skipped. Ids come back upper-case.
  static std::optional<std::vector<Bookmark>> decode(const nlohmann::json& document);

  // A fresh random id in upper-case UUID text.
  static std::string newID();
  // The upper-case form of a UUID text in either case; empty for anything else.
  static std::string canonicalID(const std::string& text);
};

}  // namespace tolva
