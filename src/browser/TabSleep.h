#pragma once
#include <functional>
#include <memory>
#include <optional>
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
  // Puts one tab to sleep, or tells why not ("asleep", a reason, "holding something typed").
  void sleep(Tab& tab, std::function<void(const std::string&)> done = {});
  // Every tab idle at least `idle` seconds (or "sleep.after" when `fromSetting`) and free to sleep,
  // oldest first; only while tab sleeping is switched on.
  void sweep(double idle, bool fromSetting);
  // Memory pressure: critical puts every free tab to sleep, a warning those idle 300 s or more.
  void pressure(bool critical);

  // Whether a download runs in this tab's page; the downloads list installs it.
  std::function<bool(const Tab&)> downloading;

 private:
  std::shared_ptr<Tab> find(const std::string& id) const;
  std::vector<std::shared_ptr<Tab>> candidates() const;
  void arm();
  void finish(const std::string& id, std::function<void(const std::string&)> done);

  Browser& browser_;
  Clock& clock_;
  Timer dozing_;
  double every_ = 60;
  bool started_ = false;
  GMemoryMonitor* monitor_ = nullptr;
  unsigned long monitorHandler_ = 0;
  Lifetime lifetime_;
};

}  // namespace tolva
