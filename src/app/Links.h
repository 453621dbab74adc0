#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/Timer.h"

namespace tolva {

class Clock;

// Process-level link handling: web links handed over by other applications, which may arrive before the
// main window exists, and the quitting that writes everything pending. Holds no browser: the window
// installs the targets once it is up.
class Links {
 public:
  static constexpr double spacing = 0.15;  // queued links after the first open this far apart

  struct Target {
    std::function<void(const std::string&)> openExternal;      // current blank tab, else a new selected tab
    std::function<void(const std::string&)> openInBackground;  // an unselected tab at the end
    std::function<void(const std::string&)> openLittle;        // a little window
    std::function<bool()> littleLinks;                         // "links.little"
    std::function<void()> present;                             // bring the main window forward
    std::function<void()> remember;                            // write the session now
  };

  explicit Links(Clock& clock);

  // Only http and https links and local files are taken from other applications.
  static bool accepts(const std::string& uri);

  void receive(const std::string& uri);
  void install(Target target);
  // Quitting: the session and every store's pending write go to disk before the process ends.
  void terminate();
  // Stores with a delayed save of their own register their flush here.
  void atQuit(std::function<void()> flush) { quitters_.push_back(std::move(flush)); }

  const std::vector<std::string>& pending() const { return pending_; }
  bool installed() const { return installed_; }

  // Asked once, when a link arrives before the window: make the main window.
  std::function<void()> needWindow;

 private:
  void flush(std::vector<std::string> links);

  Clock& clock_;
  Target target_;
  bool installed_ = false;
  bool askedWindow_ = false;
  std::vector<std::string> pending_;
  std::vector<Timer> timers_;
  std::vector<std::function<void()>> quitters_;
};

}  // namespace tolva
