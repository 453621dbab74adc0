#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "core/Lifetime.h"
#include "core/Timer.h"
#include "shield/ContentRule.h"

typedef struct _SoupSession SoupSession;

namespace tolva {

class Clock;
class Defaults;
class ListAssembly;
class Shield;

// Keeps the content rules up to date: downloads the seven filter lists one after another, converts
// them, adds the hosts lists, writes "ublock.json" and "meta.json" into the Shield folder and has
// Shield compile the result.
class FilterLists {
 public:
  struct Source {
    const char* name;
    const char* path;
  };
  static const std::vector<Source>& lists();

  FilterLists(Defaults& defaults, Shield& shield, std::filesystem::path folder, Clock& clock);
  ~FilterLists();
  FilterLists(const FilterLists&) = delete;
  FilterLists& operator=(const FilterLists&) = delete;

  // Starts an update when the interval has passed since the last one started, and sets a timer for the
  // next time one falls due, so a browser left running keeps its lists fresh.
  void refreshIfDue();
  // Runs one whole update; done runs when it has ended (at once when one is already running).
  void update(std::function<void()> done = {});

  // The automatic refresh interval in hours (0 or less: never); the settings write it here.
  void setInterval(double hours);
  double interval() const;

  // Block rules of the "d3host" and "hosts" lists that come with the application.
  static std::vector<ContentRule> hostRules();

  bool updating() const { return updating_; }
  std::optional<double> lastUpdated() const { return lastUpdated_; }  // seconds since 1970
  const std::optional<std::string>& lastError() const { return lastError_; }
  std::size_t lastRuleCount() const { return lastRuleCount_; }
  // Where the lists are downloaded from ("shield.lists.base"); https, or http to this machine only.
  std::string baseURL() const;

  sigc::signal<void()> changed;

  static constexpr const char* intervalKey = "shield.lists.intervalHours";
  static constexpr const char* checkedKey = "shield.lists.checked";
  static constexpr const char* updatedKey = "shield.lists.updated";
  static constexpr const char* baseKey = "shield.lists.base";
  static constexpr const char* defaultBase = "https://ublockorigin.github.io";
  static constexpr const char* userAgent = "TolvaBrowser/1.0";

 private:
  struct Run;
  using Fetched = std::function<void(std::optional<std::string> body, std::string error)>;
  void fetch(const std::string& url, Fetched done);
  void next(std::shared_ptr<Run> run);
  void finish(std::shared_ptr<Run> run);
  void scheduleNext();

  Defaults& defaults_;
  Shield& shield_;
  std::filesystem::path folder_;
  Clock& clock_;
  SoupSession* session_ = nullptr;
  Timer next_;
  Lifetime lifetime_;

  bool updating_ = false;
  std::optional<double> lastUpdated_;
  std::optional<std::string> lastError_;
  std::size_t lastRuleCount_ = 0;
};

}  // namespace tolva
