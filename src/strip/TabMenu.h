#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pages/ExtensionTabMenu.h"

namespace Gtk {
class PopoverMenu;
class Widget;
}

namespace tolva {

class Browser;
class Tab;

// The context menu of one tab in the strip or the sidebar. The items and what they do are plain; popup()
// shows them at the pointer.
class TabMenu {
 public:
  struct Item {
    std::string key;    // the action's name
    std::string title;  // localised
    bool enabled = true;
    bool section = false;  // a divider stands before this item
    friend bool operator==(const Item&, const Item&) = default;
  };

  static std::vector<Item> items(const Browser& browser, const Tab& tab);
  // Performs an item through the browser's operations; a disabled item does nothing.
  static void run(Browser& browser, Tab& tab, const std::string& key, const std::function<void()>& close);
  // Extensions' items (after the tab's own) go by keys that name the extension and the item.
  static std::string extensionKey(const ExtensionTabMenu::Item& item);
  static std::optional<ExtensionTabMenu::Item> extensionItem(const std::string& key);

  // Fills the owner's popover (parented to `at`) and shows it at the point.
  static void popup(Gtk::PopoverMenu& popover, Gtk::Widget& at, double x, double y, Browser& browser,
                    std::shared_ptr<Tab> tab, std::function<void()> close);
};

}  // namespace tolva
