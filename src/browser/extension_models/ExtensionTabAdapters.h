#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "browser/extension_models/BrowserExtensionWindow.h"
#include "core/Timer.h"

namespace tolva {

class Browser;
class BrowserExtensionTab;
class ExtensionTab;
class ExtensionTabsObserver;
struct ExtensionTabRequest;
class ExtensionWindowFacts;
class Tab;

// Shows the browser's tabs and its one window to the extension engine: the adapters (one per tab id for
// as long as the engine knows the tab), and the observation that tells the engine what changed. The tab
// list and the current tab are looked at once per turn of the main loop, after whatever changed them, so
// a new selected tab is reported opened before it is reported active; flush() does it at once (a tab an
// extension opened is known before its caller hears back). Title, address, loading and pin changes go
// out as they happen. Private tabs are shown only when their pages carry the extension engine.
class ExtensionTabAdapters {
 public:
  // `privateAllowed`: whether private tabs made now get extensions (the setting), for tabs whose pages
  // are not set up yet.
  ExtensionTabAdapters(Browser& browser, ExtensionTabsObserver& observer, std::function<bool()> privateAllowed = {});
  // The engine hears every tab and the window closed: it keeps no adapter past this.
  ~ExtensionTabAdapters();
  ExtensionTabAdapters(const ExtensionTabAdapters&) = delete;
  ExtensionTabAdapters& operator=(const ExtensionTabAdapters&) = delete;

  // Reports the window and the tabs there are now, and starts watching.
  void start();
  void setWindowFacts(ExtensionWindowFacts* facts) { facts_ = facts; }
  ExtensionWindowFacts* windowFacts() const { return facts_; }

  Browser& browser() { return browser_; }
  BrowserExtensionWindow& window() { return window_; }
  // The tab's adapter, made when missing (nothing is reported for that).
  BrowserExtensionTab& adapter(Tab& tab);
  BrowserExtensionTab& adapter(const std::shared_ptr<Tab>& tab);
  bool visible(const Tab& tab) const;
  // The current space's tabs extensions may see, in order.
  std::vector<std::shared_ptr<Tab>> openTabs() const;

  // A new tab for an extension, reported to the engine before this returns; nullptr when none opened or
  // extensions may not see it.
  ExtensionTab* openTab(const ExtensionTabRequest& request);
  // The adapter of a tab just opened, reported to the engine first; nullptr when extensions may not see it.
  ExtensionTab* reportedAdapter(Tab& tab);

  // Brings the engine in line with the tab list now.
  void syncTabs(const std::vector<std::shared_ptr<Tab>>& tabs);
  void activated(const std::optional<std::string>& previous, const std::optional<std::string>& now);
  // Reports what is pending at once.
  void flush();

  // The ids last reported open, in order (for tests and the state report).
  const std::vector<std::string>& order() const { return order_; }

 private:
  void schedule();
  void watch(Tab& tab);
  bool reported(const std::string& id) const;

  Browser& browser_;
  ExtensionTabsObserver& observer_;
  std::function<bool()> privateAllowed_;
  ExtensionWindowFacts* facts_ = nullptr;
  BrowserExtensionWindow window_{*this};
  std::map<std::string, std::unique_ptr<BrowserExtensionTab>> adapters_;
  std::vector<std::string> order_;
  std::map<std::string, std::string> replacements_;  // old tab id → the tab rebuilt in its place, until reported
  std::map<std::string, std::vector<sigc::connection>> watching_;
  std::vector<sigc::connection> bag_;
  std::optional<std::string> lastActive_;
  bool started_ = false;
  Timer pending_;
};

}  // namespace tolva
