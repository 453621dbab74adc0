#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <sigc++/connection.h>

namespace Gtk {
class Widget;
class Window;
}

namespace tolva {

class ActionPopups;
class Browser;
class BackgroundCalls;
class FileSystemCalls;
class BrowserCallDispatcher;
class Clock;
class ContextCalls;
class ExtensionEngine;
class ExtensionManager;
class ExtensionPreparation;
class ExtensionStore;
class PermissionCalls;
class Preferences;
class ReportCalls;
class UserScriptCalls;
class WebAuthFlows;
class SettingCalls;
class BookmarkCalls;
class HistoryCalls;
class SessionCalls;
class TabGroupCalls;
class IdentityCalls;
class ApplicationNotifications;
class NotificationCalls;
class SpeechCalls;
class FontSettingCalls;
class ManagementCalls;
class DesktopFiles;
class DownloadCalls;
class BrowsingDataCalls;
class SiteDataRemover;
class SpaceStores;
class NewTabOverride;
class OffscreenCalls;
class SidePanelCalls;
class StoreOfferModel;
class StorePageWiring;
struct BrowserServices;

// The program's extensions: the manager of the installed ones and the engine that runs them, made before
// the first web view (the extension scheme and the extensions' folder in the web processes' sandbox must
// be in place before one starts). The manager answers what the engine asks of the browser and what the
// store's installs and updates ask of it; the installed extensions load once the main window is there, and
// the store is asked about updates right after.
class ExtensionWiring {
 public:
  ExtensionWiring(Preferences& prefs, Clock& clock, SpaceStores& spaceStores);
  ~ExtensionWiring();
  ExtensionWiring(const ExtensionWiring&) = delete;
  ExtensionWiring& operator=(const ExtensionWiring&) = delete;

  ExtensionEngine& engine() { return *engine_; }
  ExtensionManager& manager() { return *manager_; }
  ExtensionStore& store() { return *store_; }
  // Answers the chrome.* calls extensions forward to the browser itself.
  BrowserCallDispatcher& calls() { return *calls_; }
  NewTabOverride& newTab() { return *newTab_; }
  // Sign-ins extensions run in a tab (identity.launchWebAuthFlow).
  WebAuthFlows& webAuth() { return *webAuth_; }
  // The side panels extensions open (a press of their button may open one).
  SidePanelCalls& sidePanels() { return *sidePanelCalls_; }
  // Where runtime.getContexts finds the open action popup: its extension's record id and its page's
  // address; none while no popup is open. The window side gives it.
  void popupSource(std::function<std::optional<std::pair<std::string, std::string>>()> source) {
    popupSource_ = std::move(source);
  }
  StorePageWiring& storePages() { return *storePages_; }
  StoreOfferModel& storeOffer() { return *storeOffer_; }
  // The desktop notifications extensions post (their record in test runs).
  const ApplicationNotifications& notifications() const { return *notifications_; }
  // A fresh extensions page for the settings panel each time it shows that page.
  Gtk::Widget* settingsPage();
  // The one dialog for an unpacked extension's folder, from the settings page and the extensions menu
  // alike, over the browser's window; the folder chosen goes to `chosen`.
  void chooseUnpacked(std::function<void(const std::filesystem::path&)> chosen);

  // Before the browser is made: which extension owns an address, and crossing between web and extension pages.
  void fillServices(BrowserServices& services);
  // The browser exists.
  void attach(Browser& browser);
  // The main window is shown: questions go over it and the enabled extensions start.
  void windowReady(Gtk::Window& window);
  // Before the browser goes.
  void detach();

  // Test runs only: TOLVA_TEST_EXTENSIONS lists unpacked extensions' folders (colon-separated), loaded
  // straight into the engine beside the installed ones once the browser's tabs are known.
  void loadTestExtensions();

 private:
  void plugShimGroups();
  Preferences& prefs_;
  Clock& clock_;
  std::unique_ptr<ExtensionManager> manager_;  // the engine's delegate: made first, gone last
  std::unique_ptr<ExtensionEngine> engine_;
  std::unique_ptr<ExtensionStore> store_;  // on the manager: gone before it
  std::unique_ptr<ExtensionPreparation> preparation_;  // the shim put into each installed folder
  std::unique_ptr<BrowserCallDispatcher> calls_;        // on the manager: gone before it
  std::unique_ptr<PermissionCalls> permissionCalls_;
  std::unique_ptr<SettingCalls> settingCalls_;
  std::unique_ptr<BookmarkCalls> bookmarkCalls_;
  std::unique_ptr<HistoryCalls> historyCalls_;
  std::unique_ptr<SessionCalls> sessionCalls_;
  std::unique_ptr<TabGroupCalls> tabGroupCalls_;
  std::unique_ptr<IdentityCalls> identityCalls_;
  std::unique_ptr<SidePanelCalls> sidePanelCalls_;
  std::unique_ptr<OffscreenCalls> offscreenCalls_;
  std::unique_ptr<ContextCalls> contextCalls_;
  std::unique_ptr<BackgroundCalls> backgroundCalls_;
  std::unique_ptr<FileSystemCalls> fileSystemCalls_;
  std::function<std::optional<std::pair<std::string, std::string>>()> popupSource_;
  std::unique_ptr<ApplicationNotifications> notifications_;
  std::unique_ptr<NotificationCalls> notificationCalls_;
  std::unique_ptr<SpeechCalls> speechCalls_;
  std::unique_ptr<FontSettingCalls> fontSettingCalls_;
  std::unique_ptr<ManagementCalls> managementCalls_;
  std::unique_ptr<ActionPopups> popups_;  // read by the manager's presses: gone after it leaves them
  std::unique_ptr<ReportCalls> reportCalls_;
  std::unique_ptr<UserScriptCalls> userScriptCalls_;
  std::unique_ptr<WebAuthFlows> webAuth_;
  sigc::connection unloaded_;
  std::unique_ptr<DesktopFiles> desktopFiles_;
  std::unique_ptr<DownloadCalls> downloadCalls_;
  std::unique_ptr<SiteDataRemover> siteDataRemover_;
  std::unique_ptr<BrowsingDataCalls> browsingDataCalls_;
  std::unique_ptr<NewTabOverride> newTab_;          // on the manager: gone before it
  std::unique_ptr<StorePageWiring> storePages_;     // on the manager and the store: gone before them
  std::unique_ptr<StoreOfferModel> storeOffer_;     // on the manager and the store: gone before them
  Browser* browser_ = nullptr;
  Gtk::Window* window_ = nullptr;
  bool updatesChecked_ = false;
};

}  // namespace tolva
