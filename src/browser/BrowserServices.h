#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tolva {

class AddressResolver;
class BrowserWindowControl;
class ExtensionCrossing;
class ExtensionPageLookup;
class ExtensionTabMenu;
class FloatingVideoControl;
class NavigationInterceptor;
class NewTabPage;
class Tab;
class TabIcons;

// What the browser model asks of its neighbours: the address field, the extension layer, the floating
// video panel and the window. The composition root hands them in; an entry left empty (a null pointer)
// means the neighbour is absent and the browser does the plain thing.
struct BrowserServices {
  // Typed text as addresses and searches. Outlives the browser.
  const AddressResolver* addresses = nullptr;

  // Extensions: the new-tab page one may offer, and which addresses are their pages.
  NewTabPage* newTabPage = nullptr;
  ExtensionPageLookup* extensionPages = nullptr;
  // Which extension owns a URL, and the rebuild of a tab whose navigation crosses between web and
  // extension pages; none: tabs never cross. Outlives the browser.
  ExtensionCrossing* crossing = nullptr;
  // The items extensions add to a tab's context menu.
  ExtensionTabMenu* extensionTabMenu = nullptr;
  // Extensions' sign-in flows, which take the address their sign-in ends on.
  NavigationInterceptor* signInFlows = nullptr;

  // The floating video panel. Outlives the browser.
  FloatingVideoControl* floatingVideo = nullptr;
  // The main window; made after the browser, so Browser::useWindowControl() hands it in.
  BrowserWindowControl* windowControl = nullptr;

  // Site icons every tab shows; none: tabs show no icons. Outlives the browser.
  const TabIcons* tabIcons = nullptr;
};

}  // namespace tolva
