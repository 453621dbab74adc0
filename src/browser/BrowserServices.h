#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

class AddressResolver;
class Tab;
class TabIcons;
struct PageConfiguration;

// What the browser model asks of its neighbours: the address field, the extension layer, the floating
// video panel, the hovered-link bubble and the window. Each owner installs its entries when it is built;
// an entry left empty (a null pointer) means the neighbour is absent and the browser does the plain thing.
struct BrowserServices {
  // Typed text as addresses and searches. Outlives the browser.
  const AddressResolver* addresses = nullptr;

  // Extensions. The allowed new-tab page of an installed extension.
  std::function<std::optional<std::string>()> newTabURL;
  // Asks whether an extension's new-tab page may replace this fresh blank tab; answered later.
  std::function<void(Tab& blank)> askForNewTab;
  // "webkit-extension" URLs as "chrome-extension" ones; others unchanged.
  std::function<std::string(const std::string& url)> chromeURL;
  // The address to load in a tab for an extension URL; others unchanged.
  std::function<std::string(const std::string& url)> tabURL;
  // The configuration of the extension that owns a URL; null for web addresses.
  std::function<std::shared_ptr<PageConfiguration>(const std::string& url)> extensionConfiguration;
  // The id of the extension that owns a URL; none for web addresses.
  std::function<std::optional<std::string>(const std::string& url)> extensionID;
  // A navigation crossing between web and extension pages: rebuild the tab on the target's configuration.
  std::function<void(Tab& tab, const std::string& url)> crossed;
  // An item an extension adds to a tab's context menu (a submenu's items come flat, in order).
  struct ExtensionMenuItem {
    std::string extensionId;
    std::string itemId;  // as the extension's menus know it
    std::string title;
    bool enabled = true;
  };
  std::function<std::vector<ExtensionMenuItem>(const Tab& tab)> extensionTabMenu;
  std::function<void(Tab& tab, const ExtensionMenuItem& item)> chooseExtensionTabMenuItem;
  // A tab's top document heads for an address (a load, a redirect, a new window it opens): true when an
  // extension's sign-in flow took it, and the address is not loaded.
  std::function<bool(Tab& tab, const std::string& url)> extensionRedirect;

  // Floating video. "float.leave": float the playing video of a tab the user leaves.
  std::function<bool()> floatsOnLeave;
  std::function<void(Tab* leaving, bool automatic)> leaveFloat;
  std::function<void()> stopFloating;

  // Hides the hovered-link bubble at once.
  std::function<void()> hideLinkStatus;
  // Asks the main window to close (closing the last tab while it is blank).
  std::function<void()> closeWindow;

  // Site icons every tab shows; none: tabs show no icons. Outlives the browser.
  const TabIcons* tabIcons = nullptr;
};

}  // namespace tolva
