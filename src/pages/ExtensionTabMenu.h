#pragma once
#include <string>
#include <vector>

namespace tolva {

class Tab;

// The items extensions add to a tab's context menu in the strip, and what choosing one does.
class ExtensionTabMenu {
 public:
  // One item (a submenu's items come flat, in order).
  struct Item {
    std::string extensionId;
    std::string itemId;  // as the extension's menus know it
    std::string title;
    bool enabled = true;
  };

  virtual ~ExtensionTabMenu() = default;
  virtual std::vector<Item> tabMenu(const Tab& tab) = 0;
  // The extension hears that its item was chosen for the tab.
  virtual void chooseTabMenuItem(Tab& tab, const Item& item) = 0;
};

}  // namespace tolva
