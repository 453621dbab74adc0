#pragma once
#include <functional>
#include <memory>

#include <sigc++/connection.h>

#include "bench/BenchHost.h"

namespace tolva {

class Browser;
class ExtensionManager;
class Page;
class Passkeys;
class Passwords;
class Preferences;
class Tab;
class TabSleep;
class Updater;
class ApplicationNotifications;

// The harness's view of the real browser: BenchHost over Browser and Preferences. Made once the
// browser exists; it starts the harness when the "bench" setting stands and follows the setting.
class BrowserBench : public BenchHost {
 public:
  // What the page and window layers answer for the harness: the web view behind a tab's page, and the
  // main window (none before it exists).
  struct Surfaces {
    std::function<WebKitWebView*(Page&)> webViewOf;
    std::function<GtkWindow*()> mainWindow;
    // The pictures' pieces (see BenchHost) and whether the site card is on screen.
    std::function<GtkWidget*(bool deeper)> siteCard;
    std::function<GtkWidget*()> foldedList;
    std::function<GtkWidget*()> tabBar, sideBar;
    // The little windows, oldest first: their tabs' addresses; opening one unshown; keeping or closing the newest.
    std::function<std::vector<std::string>()> littles;
    std::function<void(const std::string&)> openLittle;
    std::function<void()> keepLittle, closeLittle;
    std::function<std::optional<LightsMotion>()> lightsMotion;
    std::function<InterfaceMotion()> interfaceMotion;
    std::function<bool()> siteCardShown;
    // The main window's key handler; true when it took the press.
    std::function<bool(const KeyPress&)> keyHandler;
    // One event of the back/forward pull on the current page (phase 0 began, 1 changed, 2 ended).
    std::function<void(double dx, int phase)> pull;
  };

  // The models the state report tells of and the extension commands drive. Each may be none: then no
  // saved passwords and no save question, nothing asked of passkeys, an empty update report, an empty list
  // of notifications, and extension commands that answer that there are none.
  struct Parts {
    const Passwords* passwords;
    const Passkeys* passkeys;
    const Updater* updater;
    const ApplicationNotifications* notifications;
    ExtensionManager* extensions;
    BenchExtensionViews* extensionViews;
    TabSleep* sleep = nullptr;  // none: every tab answers that it has no page to sleep
  };

  BrowserBench(Browser& browser, Preferences& prefs, Surfaces surfaces);
  BrowserBench(Browser& browser, Preferences& prefs, Surfaces surfaces, Parts parts);
  ~BrowserBench() override;

  // Starts the server when the setting is on, else shows the refusal toast when this launch refused a
  // stored setting; from then on switches the server with the setting.
  void begin();

  std::string passkeyAccess() const override;
  long passkeyAsks() const override;
  std::string passkeyLast() const override;
  std::string notificationsPosted() const override;
  ExtensionManager* extensionManager() override { return parts_.extensions; }
  BenchExtensionViews* extensionViews() override { return parts_.extensionViews; }

  std::vector<std::string> tabs() const override;
  std::optional<TabState> tab(const std::string& id) const override;
  std::optional<std::string> activeTab() const override;
  WebKitWebView* page(const std::string& id) override;
  WebKitWebView* builtPage(const std::string& id) const override;
  std::string openBenchTab(const std::string& url) override;
  void go(const std::string& id, const std::string& url) override;
  void close(const std::string& id) override;
  void select(const std::string& id) override;
  void sleep(const std::string& id, std::function<void(const std::string&)> then) override;
  GtkWindow* mainWindow() const override;
  std::optional<bool> flag(Flag which) const override;
  void setFlag(Flag which, bool value) override;
  std::string look() const override;
  void setLook(const std::string& look) override;
  std::string peekAddress() const override;
  void promotePeek() override;
  void closePeek() override;
  bool openPeek(const std::string& url) override;
  void pullEvent(double dx, int phase) override;
  std::vector<std::string> announced() const override;
  std::string updater() const override;
  WebKitWebView* peekPage() const override;
  void editTabAddress(const std::string& text) override;
  void commitTabEdit() override;
  void newTab() override;
  bool bookmarksOpen() const override;
  void setBookmarksOpen(bool open) override;
  void visitBookmark(const std::string& url) override;
  std::function<void()> watchLoading(const std::string& id, std::function<void(bool)> seen) override;
  GtkWidget* makeSiteCard(bool deeper) override;
  GtkWidget* makeFoldedList() override;
  GtkWidget* makeTabBar() override;
  GtkWidget* makeSideBar() override;
  double sideWidth() const override;
  std::vector<std::string> littles() const override;
  void openLittle(const std::string& url) override;
  void keepLittle() override;
  void closeLittle() override;
  std::optional<bool> runKeyHandler(const KeyPress& key) override;
  bool showsOmnibox() const override;
  void focusAddress() override;
  void editAddress() override;
  std::string typed() const override;
  std::vector<std::string> offerKeys() const override;
  void submitTyped() override;
  void moveTab(const std::string& id, int to) override;
  std::optional<LightsMotion> lightsMotion() const override;
  InterfaceMotion interfaceMotion() const override;
  std::vector<SpaceState> spaces() const override;
  std::string currentSpaceName() const override;
  std::vector<std::pair<std::string, int>> parkedTabs() const override;
  bool makingSpace() const override;
  double spaceSwipe() const override;
  void addSpace(const std::string& name, bool sharesSignIns) override;
  void goToSpace(int index) override;
  void deleteCurrentSpace() override;
  void moveCurrentSpace(int index) override;
  void swipeSpaces(double dx, bool end) override;
  void releaseSwipe() override;
  std::vector<std::string> pageStores() const override;
  std::vector<std::string> storeIDs() const override;
  std::vector<std::string> erasingSpaces() const override;
  void storeRecords(const std::string& id,
                    std::function<void(std::optional<std::vector<std::string>>)> then) override;

 private:
  WebKitWebView* webViewOf(Page* page) const;

  Browser& browser_;
  Preferences& prefs_;
  Surfaces surfaces_;
  Parts parts_;
  sigc::connection watch_;
};

}  // namespace tolva
