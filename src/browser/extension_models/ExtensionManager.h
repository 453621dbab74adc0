#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sigc++/signal.h>
#include <string>
#include <vector>

#include "core/Lifetime.h"
#include "core/Timer.h"
#include "extensions/ExtensionsFolder.h"
#include "extensions/InstalledExtension.h"
#include "extensions/InstalledExtensions.h"
#include "extensions/StoreInstallDelegate.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionHostObserver.h"
#include "pages/ExtensionCrossing.h"
#include "pages/ExtensionPageLookup.h"
#include "pages/ExtensionTabMenu.h"

namespace tolva {

class ActionPopups;
class Browser;
class Clock;
class Defaults;
class Extension;
class ExtensionContext;
class ExtensionEngine;
class ExtensionPreparation;
class ExtensionQuestions;
class StoreInstaller;
class StorePackages;
class Tab;
struct BrowserServices;
struct PageConfiguration;

// The installed extensions and the running ones: installs them (from a folder for now), records them in
// "installed.json", loads the enabled ones once the browser is up, switches them on and off, pins,
// reloads and removes them, restarts one whose background died, and keeps what went wrong per extension.
// It is also what the engine asks for tabs, windows, options pages and permissions, and it decides which
// tab configuration an extension's page needs. A plain model: the window side shows its questions and the
// browser its toasts.
class ExtensionManager : public ExtensionContextsDelegate,
                         public StoreInstallDelegate,
                         public ExtensionCrossing,
                         public ExtensionPageLookup,
                         public ExtensionTabMenu,
                         private ExtensionHostObserver {
 public:
  static constexpr std::size_t maxErrors = 40;   // kept per extension, newest last
  static constexpr double reviveGap = 60;        // seconds between two restarts of one extension
  static constexpr double reviveDelay = 2;       // a background that died is looked at again this late

  ExtensionManager(ExtensionsFolder folder, Clock& clock, Defaults& defaults, bool testRun);
  ~ExtensionManager() override;
  ExtensionManager(const ExtensionManager&) = delete;
  ExtensionManager& operator=(const ExtensionManager&) = delete;

  // Runs `work` away from the main thread and then `done` on it; the program hands a thread, tests keep the
  // default, which runs both at once.
  using Worker = std::function<void(std::function<void()> work, std::function<void()> done)>;
  void useWorker(Worker worker);
  // What reading an unpacked extension's folder found.
  struct FolderReading;

  // The engine, made with this manager as its delegate; before anything loads.
  void useEngine(ExtensionEngine& engine);
  // Before the engine goes.
  void leaveEngine();
  // The browser exists: extension pages get their configurations, toasts and tabs go to it.
  void attach(Browser& browser);
  void detach();
  // The pieces of the browser's services that concern extension pages.
  void fillServices(BrowserServices& services);
  // The store's installs and the ids with package work running, handed in by the program (they must go
  // before the manager); without them store installs say they're unavailable.
  void useStore(StoreInstaller* installer, StorePackages* packages);
  // What patches each new copy of an extension's files (forced) and each folder before it loads; handed
  // in by the program. Without it folders are taken as they are.
  void usePreparation(const ExtensionPreparation* preparation) { preparation_ = preparation; }
  // The popups extensions set through the shim, which a press opens before the engine's own; handed in by
  // the program.
  void usePopups(const ActionPopups* popups) { popups_ = popups; }
  // The page a press on the action opens in the current tab: the popup the extension set for it, else the
  // one for every tab; the engine's own page when it set neither, set none, or named a page not its own.
  std::string popupPage(ExtensionContext& context, const std::string& engineUrl) const;
  // Loads every enabled extension, in file order, once per process; after each one whose background
  // started it waits startPause before the next, so their backgrounds do not all start at once. done runs
  // when the last has loaded.
  static constexpr double startPause = 0.4;
  void startUp(std::function<void()> done = nullptr);
  bool startedUp() const { return startedUp_; }
  // Whether the start-up walk has loaded its last extension.
  bool startUpDone() const { return startUpDone_; }

  // ---- State -----------------------------------------------------------------------------------------
  const std::vector<InstalledExtension>& installed() const { return installed_; }
  const InstalledExtension* record(const std::string& id) const;
  // The running context of an installed extension; nullptr when it does not run.
  std::shared_ptr<ExtensionContext> context(const std::string& id) const;
  // Its background page or worker: "starting", "running", "failed", or empty when it has none running.
  std::string backgroundState(const std::string& id) const;
  // How many times it was started in this run (an extension may reload itself).
  int starts(const std::string& id) const;
  // The running context the engine knows by this id (a manifest key may make it differ from the record's).
  std::shared_ptr<ExtensionContext> runningContext(const std::string& contextId) const;
  // The name of the first enabled extension that switched password saving off; none while there is none.
  std::optional<std::string> passwordSavingOwner() const;
  // The record id of a running context (its manifest key may give the engine another id).
  std::optional<std::string> recordOf(const std::string& contextId) const;
  // The browser served; nullptr while there is none (no browser window).
  Browser* browser() const { return browser_; }
  const std::map<std::string, std::vector<std::string>>& errors() const { return errors_; }
  bool loadedBefore(const std::string& id) const { return loadedBefore_.count(id) > 0; }
  // The store install under way; none while there is none.
  const std::optional<std::string>& busy() const { return busy_; }
  ExtensionQuestions& questions() { return *questions_; }
  // Where an unreadable installed file went at start; none when it was readable.
  const std::optional<std::filesystem::path>& setAsideFile() const { return file_.setAside(); }
  // Anything of the list, a context, a pin or an error changed.
  sigc::signal<void()>& changed() { return changed_; }
  // The last folder that could not be loaded or reloaded and why, kept for the settings page after the
  // notice has gone; the next load from a folder, or a dismissal, clears it.
  struct FolderRefusal {
    std::string folder;
    std::string reason;
    bool operator==(const FolderRefusal&) const = default;
  };
  const std::optional<FolderRefusal>& folderRefusal() const { return folderRefusal_; }
  void dismissFolderRefusal();

  // ---- What people do ----------------------------------------------------------------------------------
  // True when the extension runs afterwards.
  bool load(const std::string& id);
  void unload(const std::string& id);
  void setEnabled(const std::string& id, bool on);
  void setPinned(const std::string& id, bool on);
  // Unloads it, forgets everything kept for it and deletes its folder.
  void remove(const std::string& id);
  // Restarts a running extension whose background died, at most once a minute.
  void revive(const std::string& id, const std::string& reason);
  void report(const std::string& message, const std::string& id);
  void openOptions(const std::string& id);
  // Asks the person, after any question already open, whether the extension may have more access: the
  // heading "<name> asks for more access", the text, Allow and Don't Allow.
  void askForMoreAccess(ExtensionContext& context, const std::string& text, std::function<void(bool yes)> done);
  // Copies an unpacked extension's folder in and installs it; asks first unless ask is false in a test run.
  void loadUnpacked(const std::filesystem::path& folder, bool ask);
  // Copies an unpacked extension again from its folder and swaps it in; asks again when it asks for more.
  void reloadFromFolder(const std::string& id);
  bool reloading(const std::string& id) const { return reloading_.count(id) > 0; }
  // From the store: the id in the text (or a store address) is fetched, checked, asked about and installed.
  void installFromStore(const std::string& text, bool ask);

  // ---- Store installs and updates ----------------------------------------------------------------------
  bool isInstalled(const std::string& id) const override { return record(id) != nullptr; }
  Result<void> prepare(const std::filesystem::path& staging) override;
  // Asks (when the arrival says so), swaps the folder in, records and loads; an update keeps the record's
  // enabled and pinned state and runs again only when it ran before.
  void finish(StoreArrival arrival, std::function<void(Finished, std::string)> done) override;
  std::vector<Record> storeRecords() const override;
  // A toast in the browser; the log only when there is none.
  void announce(const std::string& text) override;
  void log(const std::string& line) override;

  // ---- Extension pages in tabs ----------------------------------------------------------------------
  // "webkit-extension" URLs as "chrome-extension" ones; others unchanged.
  static std::string chromeURL(const std::string& url);
  // The installed id whose pages the URL shows; none for any other URL.
  std::optional<std::string> extensionOf(const std::string& url) const override;
  // The address a tab opens for a URL: chromeURL().
  std::string tabAddress(const std::string& url) const override;
  // The configuration an extension page's tab needs; nullptr when no running extension owns the URL.
  std::shared_ptr<PageConfiguration> configurationFor(const std::string& url) override;
  // Rebuilds a tab crossing between web and extension pages on the target's configuration, in place.
  void cross(Tab& tab, const std::string& url) override;
  // Extensions' items for a tab's context menu in the strip (contexts "tab"), and choosing one: the
  // extension hears onClicked with the tab as it may see it.
  std::vector<ExtensionTabMenu::Item> tabMenu(const Tab& tab) override;
  void chooseTabMenuItem(Tab& tab, const ExtensionTabMenu::Item& item) override;

  // The tab adapters come with the tabs the engine sees; until then new tabs answer nullptr.
  std::function<ExtensionTab*(Tab& tab)> tabAdapter;
  std::function<ExtensionWindow*()> windowAdapter;
  // Shows an extension's action popup (record id, page URL); until the window side sets it, none opens.
  std::function<void(const std::string& id, const std::string& url)> showPopup;
  // The address the open popup shows when it is this extension's (record id); none otherwise.
  std::function<std::optional<std::string>(const std::string& id)> popupShowing;

 private:
  // ExtensionContextsDelegate
  void openNewTab(const ExtensionTabRequest& request, ExtensionContext& context,
                  std::function<void(ExtensionTab* tab)> done) override;
  void openNewWindow(const ExtensionWindowRequest& request, ExtensionContext& context,
                     std::function<void(ExtensionWindow* window)> done) override;
  void openOptionsPage(ExtensionContext& context, std::function<void()> done) override;
  void promptForPermissions(const std::set<std::string>& permissions, std::optional<int> tabId,
                            ExtensionContext& context, std::function<void(PermissionAnswer)> done) override;
  void promptForPermissionToAccessURLs(const std::set<std::string>& urls, std::optional<int> tabId,
                                       ExtensionContext& context, std::function<void(PermissionAnswer)> done) override;
  void promptForMatchPatterns(const std::set<std::string>& patterns, std::optional<int> tabId,
                              ExtensionContext& context, std::function<void(PermissionAnswer)> done) override;
  void didUpdateAction(ExtensionContext& context) override;
  void presentPopup(ExtensionContext& context, const std::string& url, std::function<void()> done) override;
  bool reloadExtension(const std::string& contextId) override;
  void sendNativeMessage(const nlohmann::json& message, const std::string& application, ExtensionContext& context,
                         std::function<void(nlohmann::json reply, std::string error)> done) override;

  // ExtensionHostObserver
  void backgroundGone(const std::string& extensionId, WebKitWebView* view) override;

  void save();
  // Why the folder could not be prepared; success when it was, or when nothing prepares folders.
  Result<void> prepareFolder(const std::filesystem::path& folder, bool force);
  // Removes what a crash mid-install left in the extensions' folder; puts back a folder set aside by a swap.
  void clearLeftovers();
  void endReload(const std::string& id);
  std::string nameOf(const ExtensionContext& context) const;
  void askToAllow(ExtensionContext& context, const std::string& what, const std::string& detail,
                  std::function<void(bool)> done);
  // Staging → folder of the id, the old folder aside until the new one is in; false (old one back) on failure.
  bool swapIn(const std::string& id, const std::filesystem::path& staging);
  void finishUnpacked(const std::string& id, const FolderReading& read, bool ask);
  void finishReload(const std::string& id, std::optional<std::filesystem::path> staged, const FolderReading& read);
  // Tells why a folder was refused and keeps it for the settings page.
  void refuseFolder(const std::filesystem::path& folder, const std::string& reason);

  ExtensionsFolder folder_;
  InstalledExtensions file_;
  Clock& clock_;
  Defaults& defaults_;
  bool testRun_;
  ExtensionEngine* engine_ = nullptr;
  const ExtensionPreparation* preparation_ = nullptr;
  const ActionPopups* popups_ = nullptr;
  Browser* browser_ = nullptr;
  std::unique_ptr<ExtensionQuestions> questions_;
  std::vector<InstalledExtension> installed_;
  std::map<std::string, std::shared_ptr<ExtensionContext>> contexts_;  // record id → running context
  std::map<std::string, std::shared_ptr<PageConfiguration>> configurations_;
  std::map<std::string, std::vector<std::string>> errors_;
  std::map<std::string, double> revived_;
  std::set<std::string> loadedBefore_, reloading_;
  std::map<std::string, int> starts_;  // loads of each extension in this run; removal forgets them
  std::map<std::string, Timer> reviveChecks_;
  void startFrom(std::shared_ptr<const std::vector<std::string>> ids, std::size_t at, std::function<void()> done);
  std::optional<std::string> busy_;
  std::optional<FolderRefusal> folderRefusal_;
  StoreInstaller* storeInstaller_ = nullptr;
  StorePackages* storePackages_ = nullptr;
  bool startedUp_ = false;
  bool startUpDone_ = false;
  Timer startPause_;
  sigc::signal<void()> changed_;
  Worker worker_ = [](std::function<void()> work, std::function<void()> done) {
    work();
    done();
  };
  std::set<std::string> readingIds_;  // unpacked extensions being read, whose ids are taken
  Lifetime lifetime_;
};

}  // namespace tolva
