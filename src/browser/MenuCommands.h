#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "browser/Command.h"
#include "browser/TabListModel.h"
#include "places/History.h"

namespace tolva {

// What the menus read of the browser when they are refreshed.
struct MenuState {
  bool hasCurrent = false;
  bool currentBlank = false;
  bool canGoBack = false;
  bool canGoForward = false;
  bool finding = false;
  bool ghostsEmpty = true;
  int tabCount = 0;
  bool pinned = false;  // the current tab carries a pin label
  bool sidebar = false;
  bool folded = false;
  bool bookmarksBar = false;
  bool lettersGlyph = true;
};

// The menu bar as data: menus of items, each with its action name, title, accelerator and the rule that
// greys it out. The window builds Gio menus and actions from this table.
class MenuCommands {
 public:
  enum class Kind { item, toggle, divider, section };
  struct Item {
    Kind kind = Kind::item;
    Command command = Command::none;
    std::string action;  // action name in the "app." group
    std::string title;   // English text, translated when shown
    std::string accel;   // GTK accelerator ("<Control>t"); empty without one
  };
  struct Menu {
    std::string title;
    std::vector<Item> items;
  };

  static const std::vector<Menu>& menus();
  static bool enabled(Command command, const MenuState& state);
  // Whether the item is present at all (the pin items depend on the current tab).
  static bool present(Command command, const MenuState& state);
  // The sidebar item's title for the fold state.
  static std::string foldTitle(const MenuState& state);
  // Toggle state of a check item.
  static bool checked(Command command, const MenuState& state);
  // The Help menu's feedback mail address, with version and build.
  static std::string feedbackMail(const std::string& version, const std::string& build, const std::string& system);

  // One page line of the History menu: its text, and the page whose site's icon it shows.
  struct PageLine {
    std::string title;
    std::string url;
    bool operator==(const PageLine&) const = default;
  };
  static constexpr std::size_t visitedMost = 8, closedMost = 10;
  // "Recently Visited": the newest visits in their order, each under its title or else its history key.
  static std::vector<PageLine> visitedLines(const std::vector<History::Trace>& recent);
  // "Recently Closed": newest first (the list keeps them oldest first), each under its title or else its
  // address's short title.
  static std::vector<PageLine> closedLines(const std::vector<TabListModel::ClosedTab>& closed);
  // The favicon key of a line's page: its host, lower-cased; none for an address without a host.
  static std::optional<std::string> iconKey(const std::string& url);
};

}  // namespace tolva
