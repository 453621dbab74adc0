#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

class AddressResolver;
class ExtensionPageLookup;
class ExtensionTabMenu;
class NavigationInterceptor;
class NewTabPage;
class Tab;
class TabIcons;
struct PageConfiguration;

// What the browser model asks of its neighbours: the address field, the extension layer, the floating
// video panel, the hovered-link bubble and the window. Each owner installs its entries when it is built;
// an entry left empty (a null pointer) means the neighbour is absent and the browser does the plain thing.
struct BrowserServices {
  // Typed text as addresses and searches. Outlives the browser.
  const AddressResolver* addresses = nullptr;

  // Extensions: the new-tab page one may offer, and which addresses are their pages.
  NewTabPage* newTabPage = nullptr;
  ExtensionPageLookup* extensionPages = nullptr;
  // The id of the extension that owns a URL; none for web addresses.
  std::function<std::optional<std::string>(const std::string& url)> extensionID;
  // A navigation crossing between web and extension pages: rebuild the tab on the target's configuration.
  std::function<void(Tab& tab, const std::string& url)> crossed;
  // The items extensions add to a tab's context menu.
  ExtensionTabMenu* extensionTabMenu = nullptr;
  // Extensions' sign-in flows, which take the address their sign-in ends on.
  NavigationInterceptor* signInFlows = nullptr;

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
