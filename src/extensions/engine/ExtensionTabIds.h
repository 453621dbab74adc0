#pragma once
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class ExtensionTab;
class ExtensionWindow;

// The integer ids extensions know tabs and windows by, stable for as long as the browser reports the
// tab open (a tab that leaves and comes back gets a new id). The engine's tab registry answers it.
class ExtensionTabIds {
 public:
  virtual ~ExtensionTabIds() = default;
  virtual ExtensionTab* tab(int tabId) = 0;
  virtual std::optional<int> idOf(ExtensionTab& tab) = 0;
  virtual ExtensionWindow* window(int windowId) = 0;
  virtual std::optional<int> idOf(ExtensionWindow& window) = 0;
  // The tab whose page is the view; nullptr for views outside tabs (backgrounds, popups).
  virtual ExtensionTab* tabOfView(WebKitWebView* view) = 0;
  // The focused window's (or the last focused window's) active tab.
  virtual ExtensionTab* activeTab() = 0;
  virtual ExtensionWindow* lastFocusedWindow() = 0;
};

}  // namespace tolva
