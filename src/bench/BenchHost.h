#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace tolva {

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
    bool isPrivate = false;
    bool noisy = false;
    bool muted = false;
    bool extensions = false;
    std::optional<std::string> failureTitle;
    std::optional<long> failureCode;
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
    sidebar,       // setting "sidebar"
    usesSpaces,    // setting "spaces"
    sideHides,     // setting "sidebar.hides"
    folded,
    peeking,
    siteCard,      // site card open (read only)
    extensionsMenu,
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

  // Calls `seen` with the tab's loading flag now and at every change until the returned stop is called
  // (an empty stop: the tab is unknown).
  virtual std::function<void()> watchLoading(const std::string&, std::function<void(bool)>) { return {}; }
};

}  // namespace tolva
