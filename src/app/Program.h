#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchConsentHooks.h"
#include "core/Lifetime.h"
#include "pages/PageBuilder.h"
#include "pages/PageDelegate.h"
#include "pages/PageHost.h"
#include "pages/TabIcons.h"

namespace tolva {

class Appearance;
class BookmarkWiring;
class Bookmarks;
class Browser;
class BrowserBinding;
class BrowserImport;
class Clock;
class ExtensionWiring;
class ExtensionTabsWiring;
class ExtensionToolbarWiring;
class WelcomeBrowserImport;
class Favicons;
class FilterLists;
class IdleCalls;
class IdleMonitor;
class MainWindow;
class NamespaceCalls;
class NativeMessagingService;
class PowerCalls;
class PowerKeeper;
class Preferences;
class PreferencesAddressResolver;
class SearchCalls;
class Shield;
class SystemInfoCalls;
class TabPositionCalls;
class TolvaApp;
class ReleaseTransfers;
class SpaceStores;
class Updater;
class WelcomeWiring;
class Wiring;
class WriteFailures;
class WriteQueue;

// The composition root: makes every part of the running browser in one visible order and hands each
// its collaborators. The look, the icon cache and the blocker with its list updater are its own: one each
// for the program, handed to the parts that use them. Made when the first instance starts up; destroyed after the application has run,
// taking the parts down in the reverse order. It answers the page builder (which tab is shown, where a
// page's new window goes), the tabs (their site icons) and its settings (what a change does) itself.
class Program : public PageHost, public TabIcons, public BenchConsentHooks {
 public:
  // Before the application exists: the interface language.
  static void prepare();

  Program(TolvaApp& app, Clock& clock);
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The install folder this run started from ("" for a build folder or a system install): what an update
  // left beside it goes after the program (main).
  const std::filesystem::path& installFolder() const { return installFolder_; }

  bool isShown(const Tab& tab) const override;
  PageView* openWindow(Tab& opener, PageView& openerPage, const std::string& url) override;
  Tab::Icon icon(const std::string& key) const override;
  bool dark() const override;

  void applyLook(Look look) override;
  void filterListInterval(double hours) override;
  void installIfWaiting() override;
  void applyPages120(bool previous) override;
  void applyAutocorrect(bool on) override;
  void relaunch() override;

 private:
  // The main window exists (it is made after start-up): every view and hook goes into it, in order.
  void windowMade(MainWindow& window);
  void placeHooks(MainWindow& window);
  // The extension calls answered from the tabs, the search engine and the machine: tabs by position,
  // search.query, idle, power and system information. After the tabs are shown to extensions and tab
  // sleeping runs; taken out of the dispatcher before either goes.
  void plugExtensionExtras();
  void unplugExtensionExtras();

  TolvaApp& app_;
  Clock& clock_;
  // The process's write queue, the report of its failed writes and the spaces' website-data stores. Parts
  // of the lower layers still reach these themselves, so they stay one per process; the program takes them
  // here once and hands them to every part it makes.
  WriteQueue& writes_;
  WriteFailures& writeFailures_;
  SpaceStores& spaceStores_;
  // Made first and gone last: the pages, the history panel and the tabs' icons use them to the end.
  std::unique_ptr<Appearance> appearance_;
  std::unique_ptr<Shield> shield_;
  std::unique_ptr<FilterLists> filterLists_;
  std::unique_ptr<Favicons> favicons_;
  // The settings, read once the look can take theirs; every part is handed these.
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<PreferencesAddressResolver> addresses_;  // typed text for the browser, on the settings
  // Before the pages: the extension scheme and sandbox must be in place before the first web view.
  std::unique_ptr<ExtensionWiring> extensions_;
  // Native messaging and the WebSocket bridge: hosts are found in the Chromium-family browsers' folders
  // of this user ($XDG_CONFIG_HOME) and of the system. Goes before the engine and the browser's answerer.
  std::unique_ptr<NativeMessagingService> nativeMessaging_;
  PageDelegate delegate_;  // every page's signals, answered by the browser it serves
  PageBuilder pages_;
  std::unique_ptr<Bookmarks> bookmarks_;  // outlives the browser and the views that show it
  std::unique_ptr<Wiring> wiring_;
  std::unique_ptr<Browser> browser_;
  std::unique_ptr<ExtensionTabsWiring> extensionTabs_;  // the browser's tabs as extensions see them
  std::unique_ptr<ExtensionToolbarWiring> extensionToolbar_;  // the extensions' buttons, menu and popup
  // Tabs by position, search, idle, power and system, on the session's idle monitor and inhibitors and the
  // display's monitors.
  std::unique_ptr<IdleMonitor> idle_;
  std::unique_ptr<PowerKeeper> power_;
  std::unique_ptr<TabPositionCalls> tabPositionCalls_;
  std::unique_ptr<SearchCalls> searchCalls_;
  std::unique_ptr<IdleCalls> idleCalls_;
  std::unique_ptr<PowerCalls> powerCalls_;
  std::unique_ptr<NamespaceCalls> tabExtras_;
  std::unique_ptr<SystemInfoCalls> systemCalls_;
  std::unique_ptr<BrowserBinding> binding_;
  std::unique_ptr<BookmarkWiring> bookmarkViews_;
  std::unique_ptr<BrowserImport> browserImport_;  // other browsers' bookmarks, history, icons, passwords
  std::unique_ptr<WelcomeBrowserImport> welcomeImport_;  // the welcome's parts on browserImport_
  std::unique_ptr<WelcomeWiring> welcome_;
  // The self-updater and its network and files; its notices go to the browser's toast.
  std::unique_ptr<ReleaseTransfers> updateTransfers_;
  std::unique_ptr<Updater> updater_;
  std::filesystem::path installFolder_;  // where this run started from, also after a swap moved it aside
  Lifetime lifetime_;
};

}  // namespace tolva
