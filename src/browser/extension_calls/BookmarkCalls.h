#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "places/Bookmark.h"

namespace tolva {

class Bookmarks;

// chrome.bookmarks on the browser's own bookmark tree, shown in the shape of Chrome's: a root "0" holding
// one folder "1" ("Bookmarks", the bar) whose children are the store's top-level nodes. Ids are the
// nodes' UUIDs, never positions. Nothing is cached: every call reads the store afresh, and every change
// goes through the store's own operations, which save and announce it.
class BookmarkCalls : public BrowserCallGroup {
 public:
  static constexpr const char* noSuchBookmark = "No such bookmark";
  static constexpr const char* notKept = "Tolva keeps only web and file addresses as bookmarks";
  static constexpr const char* rootID = "0";
  static constexpr const char* barID = "1";

  // One node of a walk of the tree: the node, its parent's id as the extension sees it, its position there.
  struct Entry {
    Bookmark node;
    std::string parentId;
    int index = 0;
  };

  void call(const BrowserCall& call, ExtensionReply reply) override;
  // One member against a store; the same answers `call` gives.
  static void answer(Bookmarks& store, const std::string& api, const nlohmann::json& args, ExtensionReply reply);

  // The root "0" holding the bar folder with every node.
  static nlohmann::json rootNode(const std::vector<Bookmark>& roots);
  // The bar folder "1"; its top-level nodes only when asked.
  static nlohmann::json barNode(const std::vector<Bookmark>& roots, bool children);
  // One node's object; a folder's whole subtree only when asked.
  static nlohmann::json nodeObject(const Bookmark& node, const std::string& parentId, int index, bool children);
  // Every node depth first, each before its own children.
  static std::vector<Entry> flatten(const std::vector<Bookmark>& nodes, const std::string& parentId);
  // The first node whose id is exactly the text (the synthetic "0" and "1" are never found).
  static std::optional<Entry> locate(const std::string& id, const std::vector<Bookmark>& roots);
};

}  // namespace tolva
