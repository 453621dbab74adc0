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
#include "browser/BookmarkActions.h"
#include "browser/BrowserServices.h"
#include "browser/BrowserTabListener.h"
#include "browser/DataClearing.h"
#include "browser/Downloads.h"
#include "browser/FindInPage.h"
#include "browser/Inspector.h"
#include "browser/PageCommands.h"
#include "browser/PageNavigation.h"
#include "browser/PageQuestions.h"
#include "browser/PanelsModel.h"
#include "browser/SessionKeeper.h"
#include "browser/SidebarState.h"
#include "browser/Sharing.h"
#include "browser/SpaceSwitcher.h"
#include "browser/TabEditing.h"
#include "browser/TabListModel.h"
#include "browser/Toast.h"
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
class PageStarter;
class Download;
class History;
class Bookmarks;
class LinkStatus;
class Page;
class Preferences;
class PageDialogs;
class Tab;
struct PageConfiguration;

// The one application-wide model. It owns the models of its areas and hands them out as members: the
// current space's tab list (`tabList`), the spaces (`spacesModel`) and switching between them with the
// parked tabs of the others (`spaces`), the session file (`session`), the sidebar, the panels, the address
// entry, find, downloads, the pages' questions and navigations, the toast and the commands on the current
// page, bookmarks, clearing data and inline tab editing. Views observe those models and call their
// operations; the automation harness reads and sets the same. What is left here is the tabs themselves,
// in several sources: BrowserTabs (opening, and what a selection means for pages), BrowserClosing and
// BrowserNavigation (the browser as its pages see it). The engine's events reach the area that answers
// them through this browser, which is their PageEvents.
class Browser : public sigc::trackable, public PageEvents, private TabListModel::Delegate {
 public:
  using PageMaker = std::function<std::unique_ptr<Page>(Tab&)>;
  using TabList = TabListModel::TabList;
  using ClosedTab = TabListModel::ClosedTab;

  using Parked = SpaceSwitcher::Parked;

  // A dropped item: an address object, a plain text, or something else (not taken).
  struct Dropped {
    enum class Kind { url, text, other };
    Kind kind = Kind::other;
    std::string value;
  };

  // `makePage` builds a tab's page on its first need; tests pass a fake.
  explicit Browser(PageMaker makePage, BrowserServices services = {});
  Browser(PageMaker makePage, BrowserServices services, Clock& clock);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  const BrowserServices& services() const { return services_; }
  // The window's side is made after the browser: handed in once it exists, null before it goes.
  void useWindowControl(BrowserWindowControl* window) { services_.windowControl = window; }
  // Where pages needing a web process of their own queue their start: handed to every tab, those already
  // wired included; null: pages start at once.
  void useStarter(PageStarter* starter);
  Clock& clock() const { return *clock_; }
  // The space swipe its tab lists share.
  BrowserSwipe& swipe() { return *swipe_; }

  // ---- Observable state --------------------------------------------------------------------------------
  Toast toast;                                      // the short notice on screen
  TabListModel tabList{*this};                      // current space; its delegate is this browser
  Published<std::optional<std::string>> floating;   // tab whose video floats
  PanelsModel panels;                               // which panels are open
  SidebarState sidebar{*this};                      // folded away or shown, sidebar or strip
  AddressEntry address{*this};                      // the address field and the tab switcher
  FindInPage find{*this};                           // the find bar's search in the current page
  Downloads downloads{*this};                       // the running downloads and the downloads list
  PageNavigation navigation{*this};                 // what pages' navigations and loads lead to
  PageQuestions questions{*this};                   // what pages ask the person, and the dialogs they ask in
  Inspector inspector{*this};                       // the web inspector of the current page
  Sharing sharing{*this};                           // the share popover's address
  PageCommands pageCommands{*this};                 // print, zoom, back and forward, copying on the current page
  BookmarkActions bookmarkActions{*this};         // keeping and opening bookmarks, new folders
  DataClearing clearing{*this};                     // clearing history and website data
  TabEditing tabEditing{*this};                     // a tab's address or name edited where it stands
  SessionKeeper session;                            // the current space's session file
  Published<bool> veiling{false};
  SpacesModel spacesModel;                          // the spaces and the current one
  SpaceSwitcher spaces{*this};                      // switching spaces, and the parked tabs of the others
  Published<std::shared_ptr<Tab>> peekTab;

  // ---- Plain state --------------------------------------------------------------------------------------
  History* history = nullptr;  // the history store; none: no history offers and nothing to clear
  Bookmarks* bookmarks = nullptr;  // the bookmark tree; none: nothing to add to or open

  // ---- Derived (the tab list's, for the pages) --------------------------------------------------------
  Tab* current() const override;
  std::shared_ptr<Tab> tabWithID(const std::string& id) const override;

  // ---- Opening (BrowserTabs) ---------------------------------------------------------------------------
  // A new tab with the browser's clock and page maker; not yet wired or inserted.
  std::shared_ptr<Tab> makeTab(Privacy privacy, Purpose purpose,
                               std::shared_ptr<PageConfiguration> configuration = nullptr) override;
  // Wires a new tab to the browser once, before it is inserted or loaded.
  void watch(Tab& tab);
  // A tab shown in a window of its own (a little window's), outside the list until it is kept: its page
  // starts as the tab on screen does. Held weakly; it is forgotten with the tab.
  void showOutside(const std::shared_ptr<Tab>& tab);
  std::shared_ptr<Tab> outsideTab(const std::string& id) const;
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
  // The visited page at a line of the History menu, in a new tab after the current one; a line past the end
  // (or no history) does nothing.
  void openVisited(int line);
  void closeOtherTabs(Tab& keeping);

  // ---- Address commands (BrowserAddress) --------------------------------------------------------------
  // Opens the address field as the tab switcher, closing the review and any tab edit it covers.
  void summon();

  // ---- Pages' decisions (BrowserNavigation; the engine glue is PageDelegate) ----------------------------
  PageServices pageServices;  // attachPages() installs the real ones, tests their own

  // Makes this browser answer for every page built from now on (new windows, dialogs, downloads).
  void attachPages(PageDelegate& delegate);
  LinkStatus& linkStatus() override;  // the hovered link's address
  Tab* tabOf(const Page* page) const override;
  // A page's new window as a tab after its opener (at the end without one), selected.
  void insertWindow(Tab* from, std::shared_ptr<Tab> tab, const std::string& url) override;

  // ---- Preferences (BrowserSwitches) -------------------------------------------------------------------
  void attachPreferences(Preferences& prefs);                 // unset: Preferences::shared()
  Preferences& prefs() const;

 private:
  // Switches that tell the person what changed: blocking, passkeys, spell checking.
  void followSwitches(Preferences& prefs);
  // The pages' navigations and load events, handed to `navigation`.
  NavigationPolicy::Decision decidePolicy(Tab* tab, NavigationPolicy::Action action) override;
  void didCommit(Tab& tab) override;
  bool mainFrameHeading(Tab& tab, const std::string& url) override;
  void didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl) override;
  void pageDidClose(Tab& tab) override;
  void loadBecameDownload(Tab& tab) override;
  // A page's notice, handed to `toast`.
  void announce(const std::string& text) override;
  // The pages' downloads, handed to `downloads`.
  std::shared_ptr<Download> startDownload(const std::string& url) override;
  void chooseDestination(Download& download, const std::string& suggested,
                         std::function<void(std::optional<std::filesystem::path>)> done) override;
  void downloadFinished(Download& download) override;
  void downloadFailed(Download& download) override;
  // The pages' questions, handed to `questions`.
  void pageDialog(Tab* tab, DialogKind kind, const std::string& host, const std::string& message,
                  const std::string& text, std::function<void(bool ok, std::optional<std::string> text)> done) override;
  void chooseFiles(Tab* tab, bool folders, bool several,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void requestCapture(Tab* tab, const std::string& origin, CaptureChoice::Kind kind, std::function<void(bool)> decide) override;
  void signIn(Tab* tab, const std::string& key, const std::string& host, const std::string& realm, bool retry,
              std::function<void(Credentials)> answer) override;
  void untrusted(Tab* tab, const std::string& host, const std::string& pageUrl,
                 std::function<void(bool proceed)> answer) override;
  std::unique_ptr<LinkStatus> linkStatus_;
  Lifetime lifetime_;  // for answers that come back later
  Timer downloadTabClosing_;  // a tab opened only for an address that became a download
  std::unique_ptr<BrowserSwipe> swipe_;

  void showBlank(Tab& tab);
  // The tab list's delegate (BrowserTabs).
  void selecting(Tab& tab, bool changes) override;
  void selected(Tab& tab) override;
  void activeChanged(const std::optional<std::string>& previous) override;
  void sessionChanged(bool now) override;
  void leaveCurrent();

  BrowserTabListener tabListener_;  // what every wired tab's page reports and asks
  PageMaker makePage_;
  BrowserServices services_;
  PageStarter* starter_ = nullptr;
  std::vector<std::weak_ptr<Tab>> outside_;
  Clock* clock_;
  Preferences* prefs_ = nullptr;
};

}  // namespace tolva
