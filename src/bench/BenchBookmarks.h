#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GMenuModel GMenuModel;

namespace tolva {

class Bench;

// The bookmark commands: "menu" reads the menu bar's Bookmarks menu (and may choose the first bookmark of
// its first folder); "bookmark" opens an address as a bookmark chosen in the panel and times it.
struct BenchBookmarks {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void menu(Bench&, const nlohmann::json& request, const Reply& reply);
  static void bookmark(Bench&, const nlohmann::json& request, const Reply& reply);

  // What a menu reader of the harness sees of one entry of a menu model, sections flattened: a section
  // after the first entry starts with a separator line, as the menu shows it.
  struct Entry {
    std::string title;
    bool separator = false;
    bool marked = false;              // put there by the bookmark tree
    GMenuModel* submenu = nullptr;    // a folder
    std::string action;               // the detailed action name, "" without one
    std::optional<std::string> url;   // a bookmark: the address it opens
  };
  static std::vector<Entry> entries(GMenuModel* menu);
  // The titles of the first `count` entries; separators as "—" when `dashes`, else as their own (empty) title.
  static nlohmann::json titles(const std::vector<Entry>& entries, std::size_t count, bool dashes);
};

}  // namespace tolva
