#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

#include "browser/extension_models/ExtensionButton.h"
#include "browser/extension_models/PopupPresses.h"
#include "core/Lifetime.h"
#include "core/Published.h"

namespace tolva {

class Browser;
class Clock;
class Defaults;
class ExtensionActions;
class ExtensionManager;

// The extensions' place in the window: which action buttons show (pinned ones on the toolbar, all of them
// in the extensions menu), what a press on one does, and the menu's own commands. Widgets observe it and
// call it; the popup itself is the window side's, reached through presentPopup on the manager.
class ExtensionToolbar {
 public:
  ExtensionToolbar(ExtensionManager& manager, ExtensionActions& actions, Clock& clock, Defaults& defaults);
  ~ExtensionToolbar();
  ExtensionToolbar(const ExtensionToolbar&) = delete;
  ExtensionToolbar& operator=(const ExtensionToolbar&) = delete;

  // The active tab as extensions see it (tabs.Tab with "id" and "url"); null when there is none.
  std::function<nlohmann::json()> currentTab;
  // Opens the running extension's side panel when it asked for that on presses of its button (given its
  // running id); false: the press goes on as usual. Asked only when the press would show no popup.
  std::function<bool(const std::string& extensionId)> pressOpensPanel;
  // Where tabs open and the settings panel shows; none in tests without a browser.
  void attach(Browser* browser) { browser_ = browser; }

  // Every installed, running extension with an action, in installed order, as the current tab shows it.
  std::vector<ExtensionButton> buttons() const;
  std::optional<ExtensionButton> button(const std::string& id) const;
  // Whether a press on the extension's action opens a popup in the current tab.
  bool presentsPopup(const std::string& id) const;
  // Whether any extension is installed at all (the toolbar shows nothing otherwise).
  bool anyInstalled() const;

  // A press on the extension's action, from its button, a menu row or a script: closes its open popup,
  // or is ignored right after its own button closed it, or goes to the engine (activeTab, then the popup
  // or onClicked).
  void press(const std::string& id);
  PopupPresses& presses() { return presses_; }
  // The address a press on the extension's action opens in its popup on the current tab; none without one.
  std::optional<std::string> popupAddress(const std::string& id) const;
  // The pointer came onto the extension's button: when a press would show a popup, its page may be made
  // ready (popupLikely).
  void approach(const std::string& id);
  // The popup the next press is most likely to open, made ready once the program is idle after its start:
  // that of the first pinned button that shows one; none when no pinned button does.
  std::optional<std::pair<std::string, std::string>> likelyPopup() const;

  // The extensions menu is open while this is true.
  Published<bool> menuOpen{false};

  // What the menus offer.
  void setPinned(const std::string& id, bool on);
  void openOptions(const std::string& id);
  void reload(const std::string& id);
  // Asks first, then removes.
  void confirmRemove(const std::string& id);
  void openStore();
  void manage();
  void loadUnpacked(const std::string& folder);

  // The buttons may read differently: an action, a pin, the list or the current tab changed.
  sigc::signal<void()> changed;
  // The open popup must close (its own button was pressed again).
  sigc::signal<void()> closePopup;
  // A press on a button is likely to open the popup at this address.
  sigc::signal<void(const std::string& id, const std::string& url)> popupLikely;

 private:
  ExtensionManager& manager_;
  ExtensionActions& actions_;
  Defaults& defaults_;
  Browser* browser_ = nullptr;
  std::optional<int> currentTabId() const;
  PopupPresses presses_;
  sigc::connection managerChanged_;
  Lifetime lifetime_;
};

}  // namespace tolva
