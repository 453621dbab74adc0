#pragma once
#include <functional>
#include <memory>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/trackable.h>

#include "core/Lifetime.h"
#include "core/Timer.h"

typedef struct _GMemoryMonitor GMemoryMonitor;

namespace tolva {

class Browser;
class Clock;
class Tab;

// Puts tabs that have not been used for a while to sleep: a repeating sweep, memory pressure, the reasons
// that keep a tab awake, and a last question to the page whether it holds something typed.
class TabSleep : public sigc::trackable {
 public:
  static constexpr double defaultAfter = 1800;
  // Every live page holds a web process and a display connection, and the display takes a few hundred
  // clients at most: beyond this many live pages the least recently used tabs sleep.
  static constexpr std::size_t defaultMostAwake = 50;
  // Pages out of sight that may load at once. Every page that starts costs a web process launch, and tabs
  // opened faster than processes come up would share the processor until none of them, the one on screen
  // included, gets anywhere: the oldest beyond these wait asleep and load when shown.
  static constexpr std::size_t mostLoadingUnseen = 6;

  TabSleep(Browser& browser, Clock& clock);
  ~TabSleep();
  TabSleep(const TabSleep&) = delete;
  TabSleep& operator=(const TabSleep&) = delete;

  // Starts the sweep timer and the memory-pressure watch; once.
  void start();
  // The sweep interval for a "sleep.after" value: min(60, after > 0 ? max(after / 4, 5) : 450).
  static double interval(double after);
  // "sleep.after" as read now, or the default when missing or not above 0.
  static double threshold();

  // Why a tab stays awake, or nothing when it may sleep.
  std::optional<std::string> blocker(const Tab& tab) const;
  // Why the bound on live pages leaves a tab awake: the same reasons, except that a tab opened through the
  // automation and a tab still loading out of sight count too, as their pages hold processes all the same.
  std::optional<std::string> boundBlocker(const Tab& tab) const;
  // Puts one tab to sleep, or tells why not ("asleep", a reason, "holding something typed").
  void sleep(Tab& tab, std::function<void(const std::string&)> done = {});
  // Every tab idle at least `idle` seconds (or "sleep.after" when `fromSetting`) and free to sleep,
  // oldest first; only while tab sleeping is switched on.
  void sweep(double idle, bool fromSetting);
  // Memory pressure: critical puts every free tab to sleep, a warning those idle 300 s or more.
  void pressure(bool critical);

  // A tab whose page is alive, as the bound on live pages sees it.
  struct Live {
    std::string id;
    double touched = 0;
    bool free = false;     // nothing keeps it awake
    bool loading = false;  // its page is still loading: it goes only when the others are not enough
  };
  // Which tabs go to sleep so that at most `most` pages stay alive: the least recently used of those free
  // to sleep, loaded pages before loading ones, as many as there are pages over the bound (fewer when not
  // enough are free).
  static std::vector<std::string> overBound(std::vector<Live> live, std::size_t most);
  // Which pages loading out of sight go to sleep so that at most `most` stay: the least recently used of
  // those free to sleep. `live` holds only such pages.
  static std::vector<std::string> overLoading(std::vector<Live> live, std::size_t most);
  // "tabs.awake" when it is 1 or more, else the default.
  static std::size_t mostAwake();
  // A page was made or finished loading: soon after, tabs over the bound go to sleep. Whatever the
  // sleeping setting says, as the bound keeps the program itself alive.
  void pagesChanged();
  // A page is about to be made for `coming`, and with it a web process: the least recently used tabs free
  // to sleep go at once, so that with it at most `mostAwake()` pages live. Tabs opened faster than
  // processes start would otherwise pile up processes until the display or the machine gives out.
  void makeRoom(const Tab& coming);
  // Makes room for `coming`'s page as makeRoom does, and tells whether its web process may start now: not
  // while the processes of pages that went during their launch, which end only once launched, would take
  // the live ones past the bound.
  bool roomToStart(const Tab& coming);
  // Whether a page may start beside `live` pages alive and `leaving` processes still to end, at most
  // `most`: only leaving processes are waited for, as they are sure to end.
  static bool roomBeside(std::size_t live, std::size_t leaving, std::size_t most) {
    return leaving == 0 || live + leaving < most;
  }

  // Whether a download runs in this tab's page; the downloads list installs it.
  std::function<bool(const Tab&)> downloading;

 private:
  std::shared_ptr<Tab> find(const std::string& id) const;
  std::vector<std::shared_ptr<Tab>> candidates() const;
  void arm();
  std::optional<std::string> keptAwake(const Tab& tab, bool bound) const;
  void sleep(Tab& tab, std::function<void(const std::string&)> done, bool bound);
  void finish(const std::string& id, std::function<void(const std::string&)> done, bool bound);
  // Puts tabs over the bound to sleep at once, leaving room for `coming`'s page when given. No picture
  // and no question to the page: a page starting or stalled would hold its process meanwhile. A page
  // holding typed text, as it said when it was left, stays.
  void keepBound(const Tab* coming = nullptr);
  // Sleeps a tab for the bound, at once.
  void rest(Tab& tab);
  // The tab on screen changed: the one left is asked whether it holds something typed.
  void shownChanged();

  Browser& browser_;
  Clock& clock_;
  Timer dozing_;
  Timer bound_;
  std::set<std::string> typed_;  // tabs whose page held typed text when they were left
  std::optional<std::string> shown_;
  double every_ = 60;
  bool started_ = false;
  GMemoryMonitor* monitor_ = nullptr;
  unsigned long monitorHandler_ = 0;
  Lifetime lifetime_;
};

}  // namespace tolva
