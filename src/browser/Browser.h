#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/trackable.h>

#include "browser/AddressEntry.h"
#include "browser/BrowserServices.h"
#include "browser/PanelsModel.h"
#include "browser/TabListModel.h"
#include "browser/SpacesModel.h"
#include "core/CaptureChoice.h"
#include "core/Lifetime.h"
#include "core/NavigationPolicy.h"
#include "core/Published.h"
#include "core/Session.h"
#include "core/Timer.h"
#include "pages/PageEvents.h"
#include "pages/PageServices.h"

namespace tolva {

class BrowserSwipe;
class Clock;
class PageDelegate;
class Download;
class History;
class Bookmarks;
class LinkStatus;
class DownloadList;
class Page;
class Preferences;
class PageDialogs;
class SpaceData;
class Tab;
struct PageConfiguration;

// The one application-wide model: the current space's tab list (its own model, `tabList`), the parked tabs
// of the other spaces, the spaces (`spacesModel`), the panels (`panels`), the address entry (`address`)
// and the toast. Views observe its Published members and call its operations; the automation harness
// reads and sets the same. What needs more than one area lives here, in several sources by area:
// BrowserTabs (opening, and what a selection means for pages), BrowserClosing, BrowserSessions and
// BrowserEditing.
class Browser : public sigc::trackable, public PageEvents, private TabListModel::Delegate {
 public:
  using PageMaker = std::function<std::unique_ptr<Page>(Tab&)>;
  using TabList = TabListModel::TabList;
  using ClosedTab = TabListModel::ClosedTab;

  // The tabs and active tab of a space that is not current.
  struct Parked {
    TabList tabs;
    std::optional<std::string> active;
  };

  // A dropped item: an address object, a plain text, or something else (not taken).
  struct Dropped {
    enum class Kind { url, text, other };
    Kind kind = Kind::other;
    std::string value;
  };

  static constexpr double rememberDelay = 1.2;  // debounce of session saves
  static constexpr double toastTime = 1.7;      // a toast stays this long after the newest announce
  static constexpr double blankPageDelay = 1.0; // the page of a fresh start's blank tab is built this late

  // `makePage` builds a tab's page on its first need; tests pass a fake.
  explicit Browser(PageMaker makePage, BrowserServices services = {});
  Browser(PageMaker makePage, BrowserServices services, Clock& clock);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  BrowserServices& services() { return services_; }
  const BrowserServices& services() const { return services_; }
  Clock& clock() const { return *clock_; }
  // The space swipe its tab lists share.
  BrowserSwipe& swipe() { return *swipe_; }

  // ---- Observable state --------------------------------------------------------------------------------
  TabListModel tabList{*this};                      // current space; its delegate is this browser
  Published<std::optional<std::string>> floating;   // tab whose video floats
  PanelsModel panels;                               // which panels are open
  Published<bool> folded{false};                    // sidebar folded away
  Published<bool> peeking{false};                   // folded sidebar shown for the moment
  AddressEntry address{*this};                      // the address field and the tab switcher
  Published<bool> finding{false};
  Published<std::string> needle;
  Published<bool> missed{false};
  Published<int> findFocus{0};
  Published<bool> veiling{false};
  Published<std::optional<std::string>> announcement;  // the toast
  SpacesModel spacesModel;                          // the spaces and the current one
  Published<std::shared_ptr<Tab>> peekTab;

  // ---- Plain state --------------------------------------------------------------------------------------
  std::map<std::string, std::string> namedDownloads;  // download URL → file name an extension asked for
  bool remembering = false;  // a debounced session save is pending
  std::map<std::string, Parked> parked;
  History* history = nullptr;  // the history store; none: no history offers and nothing to clear
  Bookmarks* bookmarks = nullptr;  // the bookmark tree; none: nothing to add to or open

  // ---- Derived (the tab list's, for the pages) --------------------------------------------------------
  Tab* current() const override;
  std::shared_ptr<Tab> tabWithID(const std::string& id) const override;

  // ---- The toast ---------------------------------------------------------------------------------------
  void announce(const std::string& text) override;
  // The latest announcements, oldest first (at most 20): a toast replaced within moments is still told.
  const std::vector<std::string>& announced() const { return announced_; }

  // ---- Opening (BrowserTabs) ---------------------------------------------------------------------------
  // A new tab with the browser's clock and page maker; not yet wired or inserted.
  std::shared_ptr<Tab> makeTab(Privacy privacy, Purpose purpose,
                               std::shared_ptr<PageConfiguration> configuration = nullptr) override;
  // Wires a new tab to the browser once, before it is inserted or loaded.
  void watch(Tab& tab);
  // Wires a tab and appends it to the list.
  void insert(std::shared_ptr<Tab> tab);
  void newTab();
  void newPrivateTab();
  std::shared_ptr<Tab> openTab(const std::string& url, Focus focus, Placement placement, Tab* from) override;
  void duplicateTab();
  void openExternal(const std::string& url);
  bool openDropped(const std::vector<Dropped>& items);
  void adopt(std::shared_ptr<Tab> tab, int at);
  std::shared_ptr<Tab> openBenchTab(const std::string& url);
  // Puts a new tab in the place of one of `tabs` (a navigation that needs another configuration). The new
  // tab takes over the pin label and the name, so a pinned tab stays pinned in its group.
  void replaceTab(Tab& old, std::shared_ptr<Tab> replacement);
  // A tab rebuilt in place: the old tab's id, then its replacement's; sent before the tab list changes.
  sigc::signal<void(const std::string&, const std::string&)> tabReplaced;

  // ---- Selecting (BrowserTabs; the list's own part is tabList.select) ----------------------------------
  void stampActive(const std::optional<std::string>& previous);

  // ---- Closing (BrowserClosing) ------------------------------------------------------------------------
  void close(Tab& tab);
  void reopenClosedTab();
  // The closed tab at a line of the History menu, which lists them newest first; a line past the end does nothing.
  void reopenClosed(int newestFirst);
  void reopen(const ClosedTab& closed);
  void closeOtherTabs(Tab& keeping);

  // ---- Sessions (BrowserSessions) ----------------------------------------------------------------------
  // The entries and active index the current space would write now.
  Session::Shape sessionShape() const;
  void remember(bool now);
  void rememberSoon();
  void rememberLater();
  // Appends the current space's saved tabs (called with no tabs): a blank tab when there are none.
  void restoreSession();
  Parked unpark(const std::string& space);
  void selectRestored(TabList list, std::optional<std::string> id);

  // ---- Address commands (BrowserAddress) --------------------------------------------------------------
  // Opens the address field as the tab switcher, closing the review and any tab edit it covers.
  void summon();
  void toggleSidebar();
  // History commands: forget every visit; remove all website data, or only the caches, of every space.
  void clearHistory();
  void signOutEverywhere();
  void clearCache();
  std::function<void(bool everything)> eraseWebsiteData;  // unset: nothing to remove

  // ---- Bookmark commands (BrowserBookmarks) ------------------------------------------------------------
  // Keeps the current page's address, or says it is kept already; nothing without a page.
  void bookmarkThisPage();
  // The New Folder question; `done` gets the name as typed when Create is pressed.
  void askFolderName(std::function<void(const std::string& name)> done);
  // Asks for a name and makes a folder inside `parent` (none: the top level).
  void askNewFolder(const std::optional<std::string>& parent);
  // Opens a kept address in the current tab, or in a new tab after it when `newTab` (the Ctrl key held),
  // when there is no current tab or its video floats. Addresses a bookmark may not hold are refused
  // (false) however they got here.
  bool openBookmark(const std::string& url, bool newTab = false);
  // The same from the bookmarks dropdown or panel, which close first.
  bool openBookmarkClosingPanels(const std::string& url, bool newTab = false);

  // ---- Inline tab editing (BrowserEditing) -------------------------------------------------------------
  void editTabAddress(Tab& tab);
  void commitTabAddress();
  void commitTabEdit();

  // ---- Pages' decisions, dialogs, downloads and commands ------------------------------------------------
  // (BrowserNavigation, BrowserDialogs, BrowserDownloads, BrowserCommands; the engine glue is PageDelegate.)
  std::shared_ptr<PageDialogs> sheets;                          // the window's; without one every question is "no"
  Published<std::optional<CaptureChoice::Ask>> asking;     // the camera or microphone question on screen
  Published<std::vector<std::shared_ptr<Download>>> downloading;  // in the order they started
  Published<std::optional<unsigned>> findCount;            // matches of the last answered search
  PageServices pageServices;  // attachPages() installs the real ones, tests their own

  // Makes this browser answer for every page built from now on (new windows, dialogs, downloads).
  void attachPages(PageDelegate& delegate);
  LinkStatus& linkStatus() override;  // the hovered link's address
  Tab* tabOf(const Page* page) const override;
  NavigationPolicy::Decision decidePolicy(Tab* tab, NavigationPolicy::Action action) override;
  void openOutside(Tab* tab, const std::string& url, const std::string& scheme, const NavigationPolicy::Action& action);
  void didCommit(Tab& tab) override;
  bool mainFrameHeading(Tab& tab, const std::string& url) override;
  void didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl) override;
  void pageDidClose(Tab& tab) override;
  // A page's new window as a tab after its opener (at the end without one), selected.
  void insertWindow(Tab* from, std::shared_ptr<Tab> tab, const std::string& url) override;

  void pageDialog(Tab* tab, DialogKind kind, const std::string& host, const std::string& message,
                  const std::string& text, std::function<void(bool ok, std::optional<std::string> text)> done) override;
  void chooseFiles(Tab* tab, bool folders, bool several,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void requestCapture(Tab* tab, const std::string& origin, CaptureChoice::Kind kind, std::function<void(bool)> decide) override;
  void allowCapture();
  void denyCapture();
  void forgetCaptureChoices();
  // `key` names the resource asked for; `retry` says the engine's previous answer was refused.
  void signIn(Tab* tab, const std::string& key, const std::string& host, const std::string& realm, bool retry,
              std::function<void(Credentials)> answer) override;
  // A page failed on an untrusted certificate; `pageUrl` is the address that failed.
  void untrusted(Tab* tab, const std::string& host, const std::string& pageUrl,
                 std::function<void(bool proceed)> answer) override;

  DownloadList& downloadList();
  std::shared_ptr<Download> startDownload(const std::string& url) override;
  void chooseDestination(Download& download, const std::string& suggested,
                         std::function<void(std::optional<std::filesystem::path>)> done) override;
  void downloadFinished(Download& download) override;
  void downloadFailed(Download& download) override;

  void printPage();
  void showFind();
  void find(bool forward);
  void closeFind();
  void zoomBy(double factor);
  void goBack();
  void goForward();
  // Put a tab's address, or a Markdown link to it, on the clipboard (the current tab without one).
  void copyAddress();
  void copyAddress(Tab& tab);
  void copyMarkdownLink();
  void copyMarkdownLink(Tab& tab);
  void stopSound();
  static std::string markdownLink(const std::string& title, const std::string& url);
  // Reading Mode for the current tab: on, or back to the page; a page with nothing to read says so.
  void toggleReader();
  // A tab's zoom as the toast shows it: a whole percentage, told only when it changes.
  void zoomChanged(double factor);
  // The display name of the search engine, for the page menu's search item.
  std::string searchEngineName() const;

  // ---- Web inspector and sharing (BrowserInspector) ----------------------------------------------------
  // The inspector items act on the current tab's page (built when needed); a blank tab has none.
  // Inspect Element and JavaScript Console only open the inspector: the engine has no call for its
  // element picker or console.
  void toggleInspector();
  void pickElementInInspector();
  void showConsole();
  // The share popover offers the current address; none while it is closed.
  Published<std::optional<std::string>> sharing;
  void share();
  void copySharedLink();
  void emailSharedLink();
  // "mailto:" with the address (and the page title as subject), every reserved character percent-encoded.
  static std::string mailtoFor(const std::string& url, const std::string& title);

  // ---- Spaces (BrowserSpaces) --------------------------------------------------------------------------
  // Start-up: beginSpaces(), restoreSession(), then loadParkedSpaces() when spaces are on. The list itself,
  // and renaming, moving and the icons and folders of spaces, are `spacesModel`'s.
  SpaceData* spaceData = nullptr;                             // the website data of spaces; none: nothing erased
  std::function<void()> askNewSpace;                          // the New Space dialog, for a hidden tab list
  void attachPreferences(Preferences& prefs);                 // unset: Preferences::shared()
  Preferences& prefs() const;
  void beginSpaces();
  void switchSpace(const std::string& id);
  void switchSpaceAt(int index);
  // Adds a space to the list and, with spaces on, switches to it.
  void addSpace(const std::string& name, std::optional<std::string> icon, bool sharesSignIns);
  // Also closes the space's parked tabs and removes its session file and, unless it shares sign-ins, its
  // website data.
  void removeSpace(const std::string& id);
  void loadParkedSpaces();
  void dropParkedSpaces();
  void usesSpacesChanged(bool on);
  void startNewSpace();

 private:
  // Switches that tell the person what changed: blocking, passkeys, spell checking.
  void followSwitches(Preferences& prefs);
  void leaveOrKeep(Download& download);
  std::function<void(bool)> decide_;
  std::string askedAbout_;
  std::map<std::string, int> signInFailures_;
  unsigned findTag_ = 0;
  std::unique_ptr<DownloadList> downloads_;
  std::unique_ptr<LinkStatus> linkStatus_;
  Lifetime lifetime_;  // for answers that come back later
  int zoomShown_ = 100;  // the percentage the zoom toast last told
  std::unique_ptr<BrowserSwipe> swipe_;

  void showBlank(Tab& tab);
  // The tab list's delegate (BrowserTabs).
  void selecting(Tab& tab, bool changes) override;
  void selected(Tab& tab) override;
  void activeChanged(const std::optional<std::string>& previous) override;
  void sessionChanged(bool now) override;
  void leaveCurrent();
  std::shared_ptr<Tab> restoredTab(const Session::Entry& entry, const std::optional<std::string>& space);
  std::string shortTitle(const std::string& url) const;

  PageMaker makePage_;
  BrowserServices services_;
  Clock* clock_;
  Timer hush_;        // clears the toast
  std::vector<std::string> announced_;
  Timer rememberer_;  // the pending debounced session save
  Timer blankPage_;   // builds the page of a fresh blank tab
  Preferences* prefs_ = nullptr;
};

}  // namespace tolva
