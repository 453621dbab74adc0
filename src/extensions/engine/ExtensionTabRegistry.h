#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sigc++/sigc++.h>
#include <vector>

#include "extensions/engine/ExtensionBridgeDelegate.h"
#include "extensions/engine/ExtensionTabIds.h"
#include "extensions/engine/ExtensionTabsObserver.h"

namespace tolva {

// The tabs and windows the browser reported open, with the integer ids extensions know them by. Ids count
// up from 1 and are never reused, so an id a script kept cannot come to mean another tab. What the browser
// reports is passed on through the signals, after the ids are up to date (a closed tab's id is gone by
// the time tabClosed is sent, which is why it carries the ids).
class ExtensionTabRegistry : public ExtensionTabsObserver, public ExtensionTabIds, public ExtensionBridgeDelegate {
 public:
  static constexpr int noId = -1;

  // ExtensionTabsObserver
  void didOpenWindow(ExtensionWindow& window) override;
  void didCloseWindow(ExtensionWindow& window) override;
  void didFocusWindow(ExtensionWindow* window) override;
  void didOpenTab(ExtensionTab& tab) override;
  void didCloseTab(ExtensionTab& tab, bool windowIsClosing) override;
  void didReplaceTab(ExtensionTab& added, ExtensionTab& removed) override;
  void didMoveTab(ExtensionTab& tab, std::size_t oldIndex, ExtensionWindow& oldWindow) override;
  void didActivateTab(ExtensionTab& tab, ExtensionTab* previous) override;
  void didChangeTabProperties(ExtensionTab& tab, unsigned changes) override;

  // ExtensionTabIds
  ExtensionTab* tab(int tabId) override;
  std::optional<int> idOf(ExtensionTab& tab) override;
  ExtensionWindow* window(int windowId) override;
  std::optional<int> idOf(ExtensionWindow& window) override;
  ExtensionTab* tabOfView(WebKitWebView* view) override;
  ExtensionTab* activeTab() override;
  ExtensionWindow* lastFocusedWindow() override;

  // ExtensionBridgeDelegate: sender.tab.
  std::optional<nlohmann::json> tabOf(WebKitWebView* view) override;
  WebKitWebView* viewOfTab(int tabId, const std::string& extensionId) override;
  // Whether an extension may see private tabs (the engine answers from its contexts); unset: none may.
  std::function<bool(const std::string& extensionId)> privateAccess;

  // The windows reported open, oldest first.
  std::vector<ExtensionWindow*> windows() const;
  // The focused window; nullptr when none of ours has the focus.
  ExtensionWindow* focusedWindow() const { return focused_; }
  // The window id of a tab (noId when its window is not one reported open).
  int windowIdOf(ExtensionTab& tab);
  // tabs.Tab and windows.Window as the API describes them, every field included; the tabs namespace
  // leaves out what an extension may not read.
  nlohmann::json describe(ExtensionTab& tab);
  nlohmann::json describe(ExtensionWindow& window);

  sigc::signal<void(ExtensionWindow&)>& windowOpened() { return windowOpened_; }
  // The window's id (already gone from the registry).
  sigc::signal<void(int)>& windowClosed() { return windowClosed_; }
  // The focused window's id, noId when none of ours has the focus.
  sigc::signal<void(int)>& focusChanged() { return focusChanged_; }
  sigc::signal<void(ExtensionTab&)>& tabOpened() { return tabOpened_; }
  // The new tab's id and the one it took the place of. tabOpened and tabClosed come first, for the
  // bookkeeping of each tab, while replacing() is true.
  sigc::signal<void(int, int)>& tabReplaced() { return tabReplaced_; }
  bool replacing() const { return replacing_; }
  // The tab, its id and its window's id (both already gone from the registry), whether the window closes.
  sigc::signal<void(ExtensionTab&, int, int, bool)>& tabClosed() { return tabClosed_; }
  // The tab, its old index and its old window's id.
  sigc::signal<void(ExtensionTab&, std::size_t, int)>& tabMoved() { return tabMoved_; }
  sigc::signal<void(ExtensionTab&, ExtensionTab*)>& tabActivated() { return tabActivated_; }
  sigc::signal<void(ExtensionTab&, unsigned)>& tabChanged() { return tabChanged_; }

 private:
  std::map<int, ExtensionTab*> tabs_;
  std::map<ExtensionTab*, int> tabIds_;
  std::map<int, ExtensionWindow*> windows_;
  std::map<ExtensionWindow*, int> windowIds_;
  ExtensionWindow* focused_ = nullptr;
  ExtensionWindow* lastFocused_ = nullptr;
  int nextTab_ = 1;
  int nextWindow_ = 1;

  sigc::signal<void(ExtensionWindow&)> windowOpened_;
  sigc::signal<void(int)> windowClosed_;
  sigc::signal<void(int)> focusChanged_;
  sigc::signal<void(ExtensionTab&)> tabOpened_;
  sigc::signal<void(int, int)> tabReplaced_;
  bool replacing_ = false;
  sigc::signal<void(ExtensionTab&, int, int, bool)> tabClosed_;
  sigc::signal<void(ExtensionTab&, std::size_t, int)> tabMoved_;
  sigc::signal<void(ExtensionTab&, ExtensionTab*)> tabActivated_;
  sigc::signal<void(ExtensionTab&, unsigned)> tabChanged_;
};

}  // namespace tolva
