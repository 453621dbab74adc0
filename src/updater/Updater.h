#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Lifetime.h"
#include "core/Published.h"
#include "core/Result.h"
#include "core/Timer.h"
#include "updater/InstalledCopy.h"
#include "updater/Release.h"

namespace tolva {

class Clock;
class Defaults;

// The self-updater's state: when the feed is asked, what it offered, whether the release is being put
// in place, is ready, waits for the person, or failed and is offered by hand. Short notices go to the
// sink the browser hands in. The network and the files are services, so the decisions run in tests with
// a clock of their own.
class Updater {
 public:
  enum class Step { fetching, ready, offered, waiting, none };
  // Why a check or an install failed, as the person is told.
  enum class Failure {
    unreachable,     // the feed could not be fetched
    unsignedFeed,    // its signature is missing or not by the release key
    unreadableFeed,  // it is not a feed this program reads
    download,        // the archive or its signature could not be fetched
    forged,          // the archive is not what the feed and the release key vouch for
    damaged,         // it does not unpack into an install of this application
    notNewer,        // it is not newer than the running build
    notPlaced,       // it could not be put in the install folder
    oversized,       // the server sent more than the feed, a signature or the stated archive can be
  };
  // What a check found: a release or nothing newer, or why it failed.
  using Checked = Result<std::optional<Release>, Failure>;
  struct Stage {
    Step step = Step::none;
    std::optional<Release> release;
    bool operator==(const Stage&) const = default;
  };
  using Say = std::function<void(const std::string&)>;
  using Found = std::function<void(const Checked&)>;
  // Success once the release is in place, else why not.
  using Installed = std::function<void(const Result<void, Failure>&)>;

  struct Services {
    // Fetches the feed and proves its signature; answers once on the main loop with the release or the failure.
    std::function<void(Found)> fetch;
    // Downloads, proves and puts a release in place; reports progress (0 to 1) and answers once on the
    // main loop.
    std::function<void(const Release&, std::function<void(double)> progress, Installed done)> install;
    // Whether the release runs on this system.
    std::function<bool(const Release&)> runsHere;
    // Removes the old copy a swap left beside the install folder, and work folders a stopped run left.
    std::function<void()> removeOldCopy;
    // Starts the copy now in place, with this run's arguments; true once it started.
    std::function<bool()> startAgain;
    // Ends this run.
    std::function<void()> quit;
  };
  struct Facts {
    InstalledCopy::Kind kind = InstalledCopy::Kind::buildFolder;
    std::string currentVersion;
    std::int64_t currentBuild = 0;
    bool checksAlways = false;  // a test run with its own feed: every start and tick checks
    std::string unwritableFolder;  // for an `unwritable` copy: the folder in the way
  };

  static constexpr const char* checkedKey = "update.checked";
  static constexpr const char* installKey = "update.install";
  static constexpr double tickSeconds = 3600;
  static constexpr double dueSeconds = 72000;

  Updater(Clock& clock, Defaults& store, Services services, Facts facts);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  Published<Stage> stage;
  Published<bool> checking{false};
  Published<std::optional<double>> lastChecked;  // wall seconds of the last check of this run that got an answer
  Published<std::optional<Failure>> failure;     // why the last check or install failed; cleared by the next
  Published<std::optional<double>> progress;     // of the download under way

  const Facts& facts() const { return facts_; }
  // Only an install folder of its own updates itself; any other copy never asks the feed.
  bool updatesItself() const { return facts_.kind == InstalledCopy::Kind::ownFolder; }
  bool installsAutomatically() const;
  // The sentence that says what went wrong, translated.
  static std::string describe(Failure failure);

  // Keeps the sink, removes a leftover old copy, starts the hourly tick and checks when due.
  void start(Say say);
  void checkIfDue();
  // Asks the feed unless a check runs (then `then` is dropped). `then` gets a newer release that runs
  // here, nothing, or the check's failure.
  void checkNow(Found then);
  // Puts the release in place unless one is being put in place or is ready.
  void install(const Release& release);
  // Automatic installing was switched on: the waiting release goes in now.
  void installIfWaiting();
  // The release that failed to go in is tried again.
  void retry();
  // The release in place runs now: the new copy is started and, only once it started, this one quits.
  bool relaunch();

 private:
  void tick();
  void checked(const Checked& found, const Found& then);
  void finish(const Release& release, const Result<void, Failure>& installed);
  void tell(const std::string& text) const;

  Clock& clock_;
  Defaults& store_;
  Services services_;
  Facts facts_;
  Say say_;
  Timer timer_;
  bool started_ = false;
  Lifetime lifetime_;
};

}  // namespace tolva
