/*
 * Keeps the browser's open tabs and windows in paired maps, id to pointer and pointer to id, which
 * must change together. The did… methods update the maps and then emit a signal, while the lookups
 * and describe() read the same maps. Reports about an unregistered tab or window are dropped, as
 * is a second opening of the same one. The pointers are borrowed and are called through later, so
 * an object has to be reported closed before it is destroyed.
 */
#include "extensions/engine/ExtensionTabRegistry.h"

#include "extensions/engine/ExtensionTab.h"
#include "extensions/engine/ExtensionWindow.h"

namespace tolva {

namespace {

const char* stateName(ExtensionWindowState state) {
  switch (state) {
    case ExtensionWindowState::Minimized: return "minimized";
    case ExtensionWindowState::Maximized: return "maximized";
    case ExtensionWindowState::Fullscreen: return "fullscreen";
    // Normal leaves the switch for the shared return below; with no default label, compilers can
    // warn when a new enumerator is not handled.
    case ExtensionWindowState::Normal: break;
  }
  return "normal";
}

}  // namespace

void ExtensionTabRegistry::didOpenWindow(ExtensionWindow& window) {
  if (windowIds_.count(&window)) return;
  const int id = nextWindow_++;
  windows_[id] = &window;
  windowIds_[&window] = id;
  // The first window counts as last focused before any focus report, so activeTab() has a window
  // to ask from the start.
  if (!lastFocused_) lastFocused_ = &window;
  windowOpened_.emit(window);
}

void ExtensionTabRegistry::didCloseWindow(ExtensionWindow& window) {
  auto it = windowIds_.find(&window);
  if (it == windowIds_.end()) return;
  const int id = it->second;
  windowIds_.erase(it);
  windows_.erase(id);
  if (focused_ == &window) focused_ = nullptr;
  // The last focused window falls back to the newest one still open.
  if (lastFocused_ == &window) lastFocused_ = windows_.empty() ? nullptr : windows_.rbegin()->second;
  windowClosed_.emit(id);
}

// A null window means the focus left the browser's windows: focused_ is cleared, but lastFocused_
// stays for activeTab() to fall back on. A repeated report of the same state emits nothing.
void ExtensionTabRegistry::didFocusWindow(ExtensionWindow* window) {
  if (window && !windowIds_.count(window)) return;
  if (window == focused_) return;
  focused_ = window;
  if (window) lastFocused_ = window;
  focusChanged_.emit(window ? windowIds_[window] : noId);
}

void ExtensionTabRegistry::didOpenTab(ExtensionTab& tab) {
  if (tabIds_.count(&tab)) return;
  const int id = nextTab_++;
  tabs_[id] = &tab;
  tabIds_[&tab] = id;
  tabOpened_.emit(tab);
}

void ExtensionTabRegistry::didCloseTab(ExtensionTab& tab, bool windowIsClosing) {
  auto it = tabIds_.find(&tab);
  if (it == tabIds_.end()) return;
  const int id = it->second;
  // Looked up through the tab's own window, which must still be registered; if the window was
  // reported closed first, the signal carries noId.
  const int windowId = windowIdOf(tab);
  tabIds_.erase(it);
  tabs_.erase(id);
  tabClosed_.emit(tab, id, windowId, windowIsClosing);
}

void ExtensionTabRegistry::didReplaceTab(ExtensionTab& added, ExtensionTab& removed) {
  const auto removedId = tabIds_.find(&removed);
  // A replacement needs a known old tab and a new one not yet known; otherwise the base class
  // handles the report and tabReplaced is not sent from here.
  if (removedId == tabIds_.end() || tabIds_.count(&added)) {
    ExtensionTabsObserver::didReplaceTab(added, removed);
    return;
  }
  const int oldId = removedId->second;
  // Handlers of tabOpened and tabClosed can check replacing() during these two calls to tell a
  // swap from a real opening and closing. The new tab gets a fresh id: if tab 4 is replaced when
  // the next id is 9, tabReplaced sends 9 and 4.
  replacing_ = true;
  didOpenTab(added);
  didCloseTab(removed, false);
  replacing_ = false;
  tabReplaced_.emit(tabIds_.at(&added), oldId);
}

void ExtensionTabRegistry::didMoveTab(ExtensionTab& tab, std::size_t oldIndex, ExtensionWindow& oldWindow) {
  if (!tabIds_.count(&tab)) return;
  auto old = windowIds_.find(&oldWindow);
  // The old window may already be closed, in which case the move is still announced, with noId.
  tabMoved_.emit(tab, oldIndex, old == windowIds_.end() ? noId : old->second);
}

void ExtensionTabRegistry::didActivateTab(ExtensionTab& tab, ExtensionTab* previous) {
  if (!tabIds_.count(&tab)) return;
  // An unregistered previous tab has no id to report, so the activation goes out as if there had
  // been none.
  if (previous && !tabIds_.count(previous)) previous = nullptr;
  tabActivated_.emit(tab, previous);
}

void ExtensionTabRegistry::didChangeTabProperties(ExtensionTab& tab, unsigned changes) {
  if (!tabIds_.count(&tab) || !changes) return;
  tabChanged_.emit(tab, changes);
}

ExtensionTab* ExtensionTabRegistry::tab(int tabId) {
  auto it = tabs_.find(tabId);
  return it == tabs_.end() ? nullptr : it->second;
}

std::optional<int> ExtensionTabRegistry::idOf(ExtensionTab& tab) {
  auto it = tabIds_.find(&tab);
  if (it == tabIds_.end()) return std::nullopt;
  return it->second;
}

ExtensionWindow* ExtensionTabRegistry::window(int windowId) {
  auto it = windows_.find(windowId);
  return it == windows_.end() ? nullptr : it->second;
}

std::optional<int> ExtensionTabRegistry::idOf(ExtensionWindow& window) {
  auto it = windowIds_.find(&window);
  if (it == windowIds_.end()) return std::nullopt;
  return it->second;
}

ExtensionTab* ExtensionTabRegistry::tabOfView(WebKitWebView* view) {
  // Tabs without a page return a null view too, so a null argument would otherwise match the first
  // of them.
  if (!view) return nullptr;
  for (const auto& [id, tab] : tabs_)
    if (tab->webView() == view) return tab;
  return nullptr;
}

ExtensionTab* ExtensionTabRegistry::activeTab() {
  // With no window focused, the last focused one answers.
  ExtensionWindow* window = focused_ ? focused_ : lastFocusedWindow();
  if (!window) return nullptr;
  ExtensionTab* tab = window->activeTab();
  // Only a tab the browser reported open has an id to give.
  return tab && tabIds_.count(tab) ? tab : nullptr;
}

ExtensionWindow* ExtensionTabRegistry::lastFocusedWindow() { return lastFocused_; }

std::optional<nlohmann::json> ExtensionTabRegistry::tabOf(WebKitWebView* view) {
  ExtensionTab* tab = tabOfView(view);
  if (!tab) return std::nullopt;
  return describe(*tab);
}

WebKitWebView* ExtensionTabRegistry::viewOfTab(int tabId, const std::string& extensionId) {
  ExtensionTab* found = tab(tabId);
  if (!found) return nullptr;
  // Private tabs stay hidden unless privateAccess is set and grants this extension; the caller
  // gets the same nullptr as for an unknown id or a tab without a page.
  if (found->isPrivate() && !(privateAccess && privateAccess(extensionId))) return nullptr;
  return found->webView();
}

std::vector<ExtensionWindow*> ExtensionTabRegistry::windows() const {
  std::vector<ExtensionWindow*> out;
  for (const auto& [id, window] : windows_) out.push_back(window);
  return out;
}

int ExtensionTabRegistry::windowIdOf(ExtensionTab& tab) {
  ExtensionWindow* window = tab.window();
  if (!window) return noId;
  auto it = windowIds_.find(window);
  return it == windowIds_.end() ? noId : it->second;
}

// Also works for a tab that is not registered: its id is then noId, and a missing index becomes
// -1. The single selected() answer fills active, highlighted and selected, so the three always
// agree. A blank tab's url is an empty string, and fields such as discarded, frozen and groupId
// are constants here.
nlohmann::json ExtensionTabRegistry::describe(ExtensionTab& tab) {
  const auto id = idOf(tab);
  const auto index = tab.index();
  const bool active = tab.selected();
  const auto size = tab.size();
  nlohmann::json out = {
      {"id", id ? *id : noId},
      {"index", index ? static_cast<int>(*index) : -1},
      {"windowId", windowIdOf(tab)},
      {"active", active},
      {"highlighted", active},
      {"selected", active},
      {"pinned", tab.pinned()},
      {"audible", tab.playingAudio()},
      {"mutedInfo", {{"muted", tab.muted()}}},
      {"discarded", false},
      {"autoDiscardable", true},
      {"frozen", false},
      {"incognito", tab.isPrivate()},
      {"status", tab.loadingComplete() ? "complete" : "loading"},
      {"width", size.width},
      {"height", size.height},
      {"groupId", -1},
      {"title", tab.title()},
      {"url", tab.url().value_or("")},
  };
  return out;
}

nlohmann::json ExtensionTabRegistry::describe(ExtensionWindow& window) {
  const auto id = idOf(window);
  nlohmann::json out = {
      {"id", id ? *id : noId},
      {"focused", window.focused()},
      {"incognito", window.isPrivate()},
      {"type", "normal"},
      {"state", stateName(window.state())},
      {"alwaysOnTop", false},
  };
  // A window that reports no frame gets neither size nor position fields.
  if (auto frame = window.frame()) {
    out["width"] = frame->width;
    out["height"] = frame->height;
    // Without a known position (Wayland) left and top are left out rather than made up.
    if (frame->positionKnown) {
      out["left"] = frame->x;
      out["top"] = frame->y;
    }
  }
  return out;
}

}  // namespace tolva
