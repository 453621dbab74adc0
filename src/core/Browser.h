#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/trackable.h>

#include "core/BrowserServices.h"
#include "core/Published.h"
#include "core/Session.h"
#include "core/Timer.h"
#include "strip/Space.h"

namespace tolva {

class Clock;
class Page;
class Tab;
struct PageConfiguration;

// The one application-wide model: the tabs of the current space and which one is active, the parked tabs of
// the other spaces, the open or closed state of every panel, the address-field and inline-edit state, the
// recently closed tabs and the toast. Views observe its Published members and call its operations; the
// automation harness reads and sets the same. Operations live in several sources by area: BrowserTabs
// (opening, selecting, ordering), BrowserClosing, BrowserSessions and BrowserEditing.
class Browser : public sigc::trackable {
 public:
  using PageMaker = std::function<std::unique_ptr<Page>(Tab&)>;
  using TabList = std::vector<std::shared_ptr<Tab>>;

  // A recently closed tab. `id` is a new identity, not the closed tab's.
  struct Ghost {
    std::string id;
    std::string url;
    std::string title;
    int index = 0;
    friend bool operator==(const Ghost&, const Ghost&) = default;
  };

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
  static constexpr std::size_t ghostLimit = 12;

  // `makePage` builds a tab's page on its first need; tests pass a fake.
  explicit Browser(PageMaker makePage, BrowserServices services = {});
  Browser(PageMaker makePage, BrowserServices services, Clock& clock);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  BrowserServices& services() { return services_; }
  Clock& clock() const { return *clock_; }

  // ---- Observable state --------------------------------------------------------------------------------
  Published<TabList> tabs;                          // current space, strip order, pinned group first
  Published<std::optional<std::string>> activeID;   // observer: stampActive(previous)
  Published<std::optional<std::string>> floating;   // tab whose video floats
  Published<bool> tuning{false};                    // settings panel
  Published<bool> welcoming{false};                 // welcome panel
  Published<bool> bookmarking{false};               // bookmarks dropdown
  Published<bool> bookmarksOpen{false};             // bookmarks panel
  Published<bool> folded{false};                    // sidebar folded away
  Published<bool> peeking{false};                   // folded sidebar shown for the moment
  Published<bool> editing{false};                   // address field being edited
  Published<std::string> typed;                     // observer: refusalHint cleared, offers recomputed
  Published<std::optional<std::string>> ending;     // inline completion after the typed text
  Published<std::optional<int>> picked;             // highlighted offer
  Published<int> refusals{0};                       // each increase shakes the field
  Published<std::optional<std::string>> refusalHint;
  Published<int> focusRequest{0};                   // each increase focuses the address field
  Published<bool> summoning{false};                 // address field opened as the tab switcher
  Published<bool> finding{false};
  Published<std::string> needle;
  Published<bool> missed{false};
  Published<int> findFocus{0};
  Published<bool> veiling{false};
  Published<bool> reviewing{false};
  Published<bool> managing{false};
  Published<std::string> hunting;
  Published<bool> recalling{false};
  Published<bool> hoarding{false};
  Published<std::string> recallHunt;
  Published<std::optional<std::string>> editingPin;  // pinned tab whose label is being edited
  Published<std::optional<std::string>> editingTab;  // tab whose address or name is edited in place
  Published<std::string> tabDraft;
  Published<bool> renamingTab{false};
  Published<std::optional<std::string>> announcement;  // the toast
  Published<std::vector<Ghost>> ghosts;                // oldest first, newest last, at most 12
  Published<std::vector<Space>> spaces;             // first space first; observer: refreshSpaceIDs()
  Published<std::string> spaceID;  // starts as the first space
  Published<double> spaceSwipe{0.0};
  Published<bool> makingSpace{false};
  Published<std::shared_ptr<Tab>> peekTab;
  Published<int> spaceStep{1};

  // ---- Plain state --------------------------------------------------------------------------------------
  bool cycling = false;
  std::map<std::string, std::string> namedDownloads;  // download URL → file name an extension asked for
  int zoomShown = 100;
  bool remembering = false;  // a debounced session save is pending
  std::map<std::string, Parked> parked;
  bool liftedAway = false;

  // ---- Derived -----------------------------------------------------------------------------------------
  Tab* current() const;
  int pinned() const;
  std::shared_ptr<Tab> tabWithID(const std::string& id) const;
  int indexOf(const Tab& tab) const;  // -1 when not in tabs

  // ---- The toast ---------------------------------------------------------------------------------------
  void announce(const std::string& text);

  // ---- Opening (BrowserTabs) ---------------------------------------------------------------------------
  // A new tab with the browser's clock and page maker; not yet wired or inserted.
  std::shared_ptr<Tab> makeTab(bool shy, bool bench, std::shared_ptr<PageConfiguration> configuration = nullptr);
  // Wires a new tab to the browser once, before it is inserted or loaded.
  void watch(Tab& tab);
  int insertionIndex() const;
  void insert(std::shared_ptr<Tab> tab);
  void newTab();
  void newPrivateTab();
  std::shared_ptr<Tab> openTab(const std::string& url, bool select, bool atEnd, Tab* from);
  void duplicateTab();
  void openExternal(const std::string& url);
  bool openDropped(const std::vector<Dropped>& items);
  void adopt(std::shared_ptr<Tab> tab, int at);
  std::shared_ptr<Tab> openBenchTab(const std::string& url);
  // Puts a new tab in the place of one of `tabs` (a navigation that needs another configuration). The new
  // tab takes over the pin label and the name, so a pinned tab stays pinned in its group.
  void replaceTab(Tab& old, std::shared_ptr<Tab> replacement);

  // ---- Selecting and ordering (BrowserTabs) ------------------------------------------------------------
  void select(Tab& tab);
  void selectTab(int index);
  void cycleTabs(int step);
  void stampActive(const std::optional<std::string>& previous);
  void move(Tab& tab, int to);
  void pin(Tab& tab);
  void unpin(Tab& tab);

  // ---- Closing (BrowserClosing) ------------------------------------------------------------------------
  void close(Tab& tab);
  void rememberClosed(const Tab& tab, int index);
  void reopenClosedTab();
  void reopen(const Ghost& ghost);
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
  // Recomputes the process-wide set of spaces that share sign-ins from `spaces`.
  void refreshSpaceIDs();

  // ---- Inline tab editing (BrowserEditing) -------------------------------------------------------------
  void editTabAddress(Tab& tab);
  void renameTab(Tab& tab);
  void commitTabAddress();
  void commitTabEdit();
  void endTabEdit();
  void editPin(Tab& tab);
  void endPinEdit();

 private:
  void showBlank(Tab& tab);
  void leaveCurrent();
  void resetAddressField();
  void place(TabList& list, std::size_t from, std::size_t to);
  std::shared_ptr<Tab> restoredTab(const Session::Entry& entry, const std::optional<std::string>& space);
  std::string shortTitle(const std::string& url) const;
  std::optional<std::string> urlFor(const std::string& text) const;

  PageMaker makePage_;
  BrowserServices services_;
  Clock* clock_;
  Timer hush_;        // clears the toast
  Timer rememberer_;  // the pending debounced session save
  Timer blankPage_;   // builds the page of a fresh blank tab
};

}  // namespace tolva
