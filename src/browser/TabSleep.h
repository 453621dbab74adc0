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
  // "tabs.awake" when it is 1 or more, else the default.
  static std::size_t mostAwake();
  // A page was made or finished loading: soon after, tabs over the bound go to sleep. Whatever the
  // sleeping setting says, as the bound keeps the program itself alive.
  void pagesChanged();

  // Whether a download runs in this tab's page; the downloads list installs it.
  std::function<bool(const Tab&)> downloading;

 private:
  std::shared_ptr<Tab> find(const std::string& id) const;
  std::vector<std::shared_ptr<Tab>> candidates() const;
  void arm();
  std::optional<std::string> keptAwake(const Tab& tab, bool bound) const;
  void sleep(Tab& tab, std::function<void(const std::string&)> done, bool bound);
  void finish(const std::string& id, std::function<void(const std::string&)> done, bool bound);
  void keepBound();

  Browser& browser_;
  Clock& clock_;
  Timer dozing_;
  Timer bound_;
  std::set<std::string> goingToSleep_;  // asked to sleep by the bound, not yet answered
  double every_ = 60;
  bool started_ = false;
  GMemoryMonitor* monitor_ = nullptr;
  unsigned long monitorHandler_ = 0;
  Lifetime lifetime_;
};

}  // namespace tolva
