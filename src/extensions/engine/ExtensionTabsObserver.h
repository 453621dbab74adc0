#pragma once
#include <cstddef>

namespace tolva {

class ExtensionTab;
class ExtensionWindow;

// What changed about a tab, as flags that may be combined.
enum ExtensionTabChange : unsigned {
  ExtensionTabLoading = 2,
  ExtensionTabPinned = 8,
  ExtensionTabMuted = 16,
  ExtensionTabAudible = 32,
  ExtensionTabTitle = 128,
  ExtensionTabURL = 256,
  ExtensionTabZoom = 512,
};

// What the browser tells the engine about its windows and the tabs extensions may see. The engine
// implements it (tab and window events, ids); the browser calls it on the main thread, in the order
// things happened, and only for tabs it reported open.
class ExtensionTabsObserver {
 public:
  virtual ~ExtensionTabsObserver() = default;
  virtual void didOpenWindow(ExtensionWindow& window) = 0;
  virtual void didCloseWindow(ExtensionWindow& window) = 0;
  // nullptr: no window of ours has the focus.
  virtual void didFocusWindow(ExtensionWindow* window) = 0;
  virtual void didOpenTab(ExtensionTab& tab) = 0;
  virtual void didCloseTab(ExtensionTab& tab, bool windowIsClosing) = 0;
  // The tab's page was rebuilt as another tab in its place (it keeps its index and window).
  virtual void didReplaceTab(ExtensionTab& added, ExtensionTab& removed) {
    didOpenTab(added);
    didCloseTab(removed, false);
  }
  virtual void didMoveTab(ExtensionTab& tab, std::size_t oldIndex, ExtensionWindow& oldWindow) = 0;
  virtual void didActivateTab(ExtensionTab& tab, ExtensionTab* previous) = 0;
  virtual void didChangeTabProperties(ExtensionTab& tab, unsigned changes) = 0;
};

}  // namespace tolva
