#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace tolva {

class BenchExtensionViews;
class ExtensionManager;
struct KeyPress;

// What the automation harness asks of the browser. The browser (or a test) fills it in; every state
// it cannot report yet keeps the neutral default below, which the state report turns into "absent".
// Tabs are named by their identity: the canonical UUID text, lower-case.
class BenchHost {
 public:
  // One tab as the tab record shows it.
  struct TabState {
    std::string address;  // "" when the tab has none
    std::string title;
    std::string name;
    bool loading = false;
    bool needsLoad = false;
    bool bench = false;
    bool asleep = false;
    bool waiting = false;  // its page waits its turn to start a web process
    bool isPrivate = false;
    bool noisy = false;
    bool muted = false;
    bool extensions = false;
    bool pinned = false;  // carries a pin label
    std::optional<std::string> failureTitle;
    std::optional<long> failureCode;
    bool stale = false;           // its page's web process ended while it was not shown
    std::optional<long> process;  // the pid of the web process its page is in, once known
  };

  // Panel and setting flags the state report reads and the interface command sets.
  enum class Flag {
    settingsShown,        // settings panel
    welcoming,     // welcome panel
    passwordsShown,      // passwords panel (setting it true reloads the saved logins)
    historyShown,     // history panel
    downloadsShown,      // downloads panel
    bookmarking,   // bookmarks dropdown
    reviewing,     // hidden-elements review
    editing,       // address field edited (read only)
    suggesting,    // saved-login suggestion shown (read only)
    offering,      // password save offer shown (read only)
    fastPages,     // setting "pages.120"
    showsLinks,    // setting "links.show"
    sidebar,       // setting "sidebar"
    usesSpaces,    // setting "spaces"
    sideHides,     // setting "sidebar.hides"
    folded,
    peeking,
    siteCard,      // site card open (read only)
    extensionsMenu,
    finding,       // the find bar is open (read only)
  };

  virtual ~BenchHost() = default;

  // Tabs of the current space, in tab-list order.
  virtual std::vector<std::string> tabs() const = 0;
  virtual std::optional<TabState> tab(const std::string& id) const = 0;
  virtual std::optional<std::string> activeTab() const = 0;
  // The tab's web view, built when it has none; nullptr for an unknown tab.
  virtual WebKitWebView* page(const std::string& id) = 0;
  // The web view only when already built.
  virtual WebKitWebView* builtPage(const std::string& id) const = 0;
  // Opens a bench tab at the end of the list without making it active; returns its identity.
  virtual std::string openBenchTab(const std::string& url) = 0;
  virtual void go(const std::string& id, const std::string& url) = 0;
  virtual void close(const std::string& id) = 0;
  virtual void select(const std::string& id) = 0;
  // Puts a tab to sleep or says why not; `then` gets the browser's sentence.
  virtual void sleep(const std::string& id, std::function<void(const std::string&)> then) = 0;

  // The installed extensions; nullptr when the browser runs without them.
  virtual ExtensionManager* extensionManager() { return nullptr; }
  // The extensions' buttons, menu and popup in the window; nullptr when there are none.
  virtual BenchExtensionViews* extensionViews() { return nullptr; }

  // The main window; nullptr before it is shown and after it is gone.
  virtual GtkWindow* mainWindow() const { return nullptr; }

  virtual std::optional<bool> flag(Flag) const { return std::nullopt; }
  virtual void setFlag(Flag, bool) {}
  virtual std::string look() const { return "system"; }
  virtual void setLook(const std::string&) {}  // "light", "dark" or "system"
  virtual std::string peekAddress() const { return ""; }
  virtual WebKitWebView* peekPage() const { return nullptr; }
  virtual void promotePeek() {}
  virtual void closePeek() {}
  // Peeks at an address from the current tab; false without a current tab or for an address the peek
  // does not open.
  virtual bool openPeek(const std::string&) { return false; }
  // The pull: one gesture event on the current tab's page (phase 0 began, 1 changed, 2 ended).
  virtual void pullEvent(double /*dx*/, int /*phase*/) {}
  // Starts the inline address edit of the current tab and sets its text.
  virtual void editTabAddress(const std::string&) {}
  virtual void commitTabEdit() {}
  virtual long keysQuieted() const { return 0; }
  virtual std::vector<std::string> announced() const { return {}; }  // the latest toasts, oldest first
  virtual std::string passkeyAccess() const { return "notDetermined"; }
  virtual long passkeyAsks() const { return 0; }
  virtual std::string passkeyLast() const { return "{}"; }  // a JSON object
  // The self-updater: its copy, stage and download, as a JSON object.
  virtual std::string updater() const { return "{}"; }
  // Test runs: the desktop notifications extensions posted and did not clear, as a JSON array.
  virtual std::string notificationsPosted() const { return "[]"; }

  // Bookmarks: a new selected tab; the bookmarks panel; opening an address as a bookmark chosen in the
  // panel is opened (the panels close first).
  virtual void newTab() {}
  virtual bool bookmarksOpen() const { return false; }
  virtual void setBookmarksOpen(bool) {}
  virtual void visitBookmark(const std::string&) {}
  // Pictures: a new site card for the current tab (on its connection page when `deeper`), and a new tab
  // list of the browser as the folded list shows it; floating widgets, nullptr when there is none.
  virtual GtkWidget* makeSiteCard(bool /*deeper*/) { return nullptr; }
  virtual GtkWidget* makeFoldedList() { return nullptr; }
  // A new tab strip and a new sidebar of the live browser, for pictures; nullptr when there is none. And
  // the user's sidebar width in points.
  virtual GtkWidget* makeTabBar() { return nullptr; }
  virtual GtkWidget* makeSideBar() { return nullptr; }
  virtual double sideWidth() const { return 240; }
  // Little windows, oldest first: their tabs' addresses; one opened for a link without showing it; the
  // newest kept (its tab moves into the list) or closed.
  virtual std::vector<std::string> littles() const { return {}; }
  virtual void openLittle(const std::string&) {}
  virtual void keepLittle() {}
  virtual void closeLittle() {}

  // The browser's own key handler on a press, as the window's key controller runs it: true when it took
  // the press; none when no handler is installed.
  virtual std::optional<bool> runKeyHandler(const KeyPress&) { return std::nullopt; }

  // The address field: whether it shows, asking it to take the keyboard, opening it on the current tab's
  // address, what is typed, the offers' keys in order, and Return.
  virtual bool showsOmnibox() const { return false; }
  virtual void focusAddress() {}
  virtual void editAddress() {}
  virtual std::string typed() const { return ""; }
  virtual std::vector<std::string> offerKeys() const { return {}; }
  virtual void submitTyped() {}

  // Spaces: the list, the parked tabs of the other spaces, the new-space card and the swipe offset; the
  // operations a test run drives; and which website data store each live page uses ("default" for the
  // shared or a private one), the stores of our own, the deleted spaces whose data still waits to go, and
  // one store's data records ("name: type,type"; none when the store is gone).
  struct SpaceState {
    std::string id, name, downloads;
    bool shared = false;
  };
  virtual std::vector<SpaceState> spaces() const { return {}; }
  virtual std::string currentSpaceName() const { return ""; }
  virtual std::vector<std::pair<std::string, int>> parkedTabs() const { return {}; }
  virtual bool makingSpace() const { return false; }
  virtual double spaceSwipe() const { return 0; }
  virtual void addSpace(const std::string&, bool /*sharesSignIns*/) {}
  virtual void goToSpace(int /*index*/) {}
  virtual void deleteCurrentSpace() {}
  virtual void moveCurrentSpace(int /*index*/) {}
  virtual void swipeSpaces(double /*dx*/, bool /*end*/) {}
  virtual void releaseSwipe() {}
  virtual std::vector<std::string> pageStores() const { return {}; }
  virtual std::vector<std::string> storeIDs() const { return {}; }
  virtual std::vector<std::string> erasingSpaces() const { return {}; }
  virtual void storeRecords(const std::string&, std::function<void(std::optional<std::vector<std::string>>)> then) {
    then(std::nullopt);
  }

  // The window buttons' slide: whether they are hidden, and their offset from their place this frame.
  struct LightsMotion {
    bool hidden = false;
    double x = 0, y = 0;
  };
  virtual std::optional<LightsMotion> lightsMotion() const { return std::nullopt; }
  // The other motions a film samples, each as it stands this frame; absent where nothing shows it.
  struct InterfaceMotion {
    std::optional<double> list;     // the folded list's offset from its place (negative: left, or up)
    double space = 0;               // the tab lists' offset while they slide between spaces
    std::optional<double> glowScale, glowOpacity;  // the address capsule's breathing glow
    std::optional<double> offers;   // the offer list coming in: 0 not there … 1 in place
    // Each modal panel's layer on screen: coming or going, where it stands (0 absent … 1 in place) and
    // the fractions of the frames it drew since it began to come or go.
    struct Panel {
      std::string layer;
      bool leaving = false;
      double now = 0;
      std::vector<double> drawn;
    };
    std::vector<Panel> panels;
    // The tab layout's change after the sidebar or the strip's edge was switched: where it stands (0 as
    // it stood … 1 in place) and what the frames since the switch showed.
    struct Layout {
      double now = 1;
      std::vector<double> drawn;
    };
    std::optional<Layout> layout;
  };
  virtual InterfaceMotion interfaceMotion() const { return {}; }

  // Moves a tab of the current space as a drag in the tab list would; nothing when the move is not allowed.
  virtual void moveTab(const std::string&, int) {}

  // Calls `seen` with the tab's loading flag now and at every change until the returned stop is called
  // (an empty stop: the tab is unknown).
  virtual std::function<void()> watchLoading(const std::string&, std::function<void(bool)>) { return {}; }
};

}  // namespace tolva
