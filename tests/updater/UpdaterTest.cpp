/*
 * Drives the updater through checks, installs and relaunches on a clock moved by hand. Rig parks
 * the completion of each fetch and install in a vector, and a test releases the oldest one through
 * answer or installed, so it can look at the stage between a request and its outcome. The stored
 * defaults carry the automatic-install switch and the last check date into the updater, so tests
 * write them before the step that reads them. With no check date stored, start fetches at once,
 * and that fetch has to be answered before checkNow can begin another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TempDir.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "updater/Updater.h"

using tolva::Clock;
using tolva::Defaults;
using tolva::InstalledCopy;
using tolva::ManualClock;
using tolva::Release;
using tolva::Updater;
using Step = Updater::Step;
using Failure = Updater::Failure;
using InstallOutcome = tolva::Result<void, Failure>;

namespace {

// Only build and version vary, so two calls with the same arguments compare equal. The checks on
// the stage and on the installed release rely on that.
Release releaseOf(std::int64_t build, const std::string& version = "0.2.0") {
  return {version, build, "https://tolva.app/a.tar", "https://tolva.app/get", std::string(64, 'a'), std::nullopt, std::nullopt};
}

// An updater whose feed and installs answer when the test says.
struct Rig {
  // Declared before store, whose path is built from it during member initialisation.
  tolva::test::TempDir dir;
  Defaults store{dir / "defaults.json"};
  ManualClock clock;
  // Completions of fetches not yet answered, oldest first. A check counts as running for as long
  // as its entry waits here.
  std::vector<Updater::Found> fetches;
  std::vector<std::pair<Release, Updater::Installed>> installs;
  std::vector<std::string> said;
  int oldCopiesRemoved = 0;
  bool runs = true;
  // Declared last, so it is destroyed first, while the clock, the store and the vectors its
  // services write to still exist.
  std::unique_ptr<Updater> updater;

  // The services capture this, so a Rig must stay at the address where it was built.
  explicit Rig(InstalledCopy::Kind kind = InstalledCopy::Kind::ownFolder, bool checksAlways = false) {
    Updater::Services services;
    services.fetch = [this](Updater::Found done) { fetches.push_back(std::move(done)); };
    services.install = [this](const Release& r, std::function<void(double)>, Updater::Installed done) {
      installs.emplace_back(r, std::move(done));
    };
    services.runsHere = [this](const Release&) { return runs; };
    services.removeOldCopy = [this] { ++oldCopiesRemoved; };
    // The running build is 1: releaseOf(2) is newer, releaseOf(1) the same and releaseOf(0) older.
    updater = std::make_unique<Updater>(clock, store, std::move(services),
                                        Updater::Facts{kind, "0.1.0", 1, checksAlways});
  }
  void automatic(bool on) { store.set(Updater::installKey, on); }
  // The store counts seconds from another epoch than wallNow, hence the offset. Negative seconds
  // give a date in the future.
  void checkedAgo(double seconds) { store.set(Updater::checkedKey, clock.wallNow() - seconds - tolva::referenceDateOffset); }
  // Answers the oldest pending fetch.
  void answer(const std::optional<Release>& found, std::optional<Failure> failure = std::nullopt) {
    ASSERT_FALSE(fetches.empty());
    // Moved out and erased before the call, so a completion that leads to another fetch can push
    // into the vector without disturbing the function being run.
    auto done = std::move(fetches.front());
    fetches.erase(fetches.begin());
    // A failure wins over found. Without one, an empty found is a check that got its answer and
    // saw no release.
    done(failure ? Updater::Checked(*failure) : Updater::Checked(found));
  }
  // An empty failure reports a successful install.
  void installed(std::optional<Failure> failure) {
    ASSERT_FALSE(installs.empty());
    auto done = std::move(installs.front().second);
    installs.erase(installs.begin());
    done(failure ? InstallOutcome(*failure) : InstallOutcome());
  }
  Step step() const { return updater->stage().step; }
};

TEST(Updater, ScheduleChecksWhenDue) {
  struct Case {
    const char* what;
    std::optional<double> checkedAgo;  // nothing: never checked
    bool checksAlways;
    bool atStart;
    int firstTick;  // the first hourly tick that checks
  };
  // A check is due once the stored date is more than 72000 s old; exactly 72000 is not enough.
  // Checked an hour ago, tick 19 makes the age 72000 and tick 20 makes it 75600, so 20 is first. A
  // check at start resets the date, which moves that to 21, and a date one hour ahead moves it to
  // 22.
  const Case cases[] = {
      {"never checked", std::nullopt, false, true, 21},
      {"checked an hour ago", 3600, false, false, 20},
      {"checked exactly 72000 s ago", 72000, false, false, 1},
      {"checked 72001 s ago", 72001, false, true, 21},
      {"a stored date an hour ahead", -3600, false, false, 22},
      {"a test run with its own feed", 60, true, true, 1},
  };
  for (const auto& c : cases) {
    Rig rig(InstalledCopy::Kind::ownFolder, c.checksAlways);
    // Stored before start, which decides at once whether a check is due.
    if (c.checkedAgo) rig.checkedAgo(*c.checkedAgo);
    rig.updater->start(nullptr);
    EXPECT_EQ(rig.oldCopiesRemoved, 1) << c.what;
    EXPECT_EQ(rig.fetches.size(), c.atStart ? 1u : 0u) << c.what;
    // Every check fails: the date is stored all the same, so the next one waits its full interval.
    while (!rig.fetches.empty()) rig.answer(std::nullopt);
    // Stays 0 if none of the 30 ticks checks, which matches no case and so fails the comparison
    // below.
    int first = 0;
    for (int hour = 1; hour <= 30 && !first; ++hour) {
      rig.clock.advance(Updater::tickSeconds);
      if (!rig.fetches.empty()) first = hour;
      while (!rig.fetches.empty()) rig.answer(std::nullopt);
    }
    EXPECT_EQ(first, c.firstTick) << c.what;
    EXPECT_TRUE(rig.updater->lastChecked().has_value() || !c.atStart) << c.what;
  }
}

TEST(Updater, CopiesThatDoNotUpdateThemselvesNeverAsk) {
  for (auto kind : {InstalledCopy::Kind::system, InstalledCopy::Kind::buildFolder}) {
    Rig rig(kind);
    rig.updater->start(nullptr);
    rig.updater->checkNow([](const Updater::Checked&) {});
    rig.updater->install(releaseOf(5));
    // Thirty ticks go well past the 21 after which an updating copy would have checked again.
    rig.clock.advance(Updater::tickSeconds * 30);
    EXPECT_TRUE(rig.fetches.empty());
    EXPECT_TRUE(rig.installs.empty());
    EXPECT_EQ(rig.oldCopiesRemoved, 0);
    EXPECT_EQ(rig.step(), Step::none);
    EXPECT_FALSE(rig.updater->updatesItself());
  }
}

TEST(Updater, ChecksFindNewerReleasesOnly) {
  struct Case {
    const char* what;
    std::optional<Release> found;
    bool runs;
    bool offered;
  };
  const Case cases[] = {
      {"nothing", std::nullopt, true, false},
      {"the running build", releaseOf(1), true, false},
      {"an older build", releaseOf(0), true, false},
      {"newer but not for this system", releaseOf(2), false, false},
      {"newer", releaseOf(2), true, true},
  };
  for (const auto& c : cases) {
    Rig rig;
    // With automatic install off, a newer release stops at waiting instead of going on to
    // fetching.
    rig.automatic(false);
    rig.runs = c.runs;
    rig.updater->start([&](const std::string& text) { rig.said.push_back(text); });
    // Settles the check made by start; while it is pending, checkNow would be dropped.
    rig.answer(std::nullopt);
    std::vector<std::optional<Release>> got;
    // A failure and an empty answer both become nullopt here, so got only tells whether a release
    // was offered.
    rig.updater->checkNow([&](const Updater::Checked& r) { got.push_back(r.ok() ? *r : std::nullopt); });
    EXPECT_TRUE(rig.updater->checking());
    // A second request while one runs is dropped, its completion never called.
    rig.updater->checkNow([&](const Updater::Checked&) { ADD_FAILURE() << "dropped completion called"; });
    EXPECT_EQ(rig.fetches.size(), 1u);
    rig.answer(c.found);
    EXPECT_FALSE(rig.updater->checking());
    ASSERT_EQ(got.size(), 1u) << c.what;
    // The completion sees the filtered result: build 1, build 0 or a release that doesn't run here
    // arrives as nothing, though the feed did name one.
    EXPECT_EQ(got[0].has_value(), c.offered) << c.what;
    EXPECT_EQ(rig.step(), c.offered ? Step::waiting : Step::none) << c.what;
    EXPECT_EQ(rig.said.size(), c.offered ? 1u : 0u) << c.what;
  }
}

TEST(Updater, WaitingReleasesAndTheirNotices) {
  Rig rig;
  rig.automatic(false);
  rig.updater->start([&](const std::string& text) { rig.said.push_back(text); });
  rig.answer(releaseOf(2, "0.2.0"));
  EXPECT_EQ(rig.updater->stage(), (Updater::Stage{Step::waiting, releaseOf(2, "0.2.0")}));
  ASSERT_EQ(rig.said.size(), 1u);
  EXPECT_EQ(rig.said[0], "Tolva 0.2.0 is out — it's in Settings");
  // The same release again: silent.
  rig.updater->checkNow(nullptr);
  rig.answer(releaseOf(2, "0.2.0"));
  EXPECT_EQ(rig.said.size(), 1u);
  // Another newer one replaces it with a notice of its own.
  rig.updater->checkNow(nullptr);
  rig.answer(releaseOf(3, "0.3.0"));
  EXPECT_EQ(rig.updater->stage().release, releaseOf(3, "0.3.0"));
  EXPECT_EQ(rig.said.back(), "Tolva 0.3.0 is out — it's in Settings");
  // Nothing newer clears it.
  rig.updater->checkNow(nullptr);
  rig.answer(std::nullopt);
  EXPECT_EQ(rig.step(), Step::none);
  EXPECT_TRUE(rig.installs.empty());
}

TEST(Updater, InstallOutcomes) {
  for (bool ok : {true, false}) {
    const std::optional<Failure> failed = ok ? std::nullopt : std::optional(Failure::forged);
    Rig rig;
    // With the switch on, the answer to the first check leads straight to an install, with no
    // notice until that ends.
    rig.automatic(true);
    rig.updater->start([&](const std::string& text) { rig.said.push_back(text); });
    rig.answer(releaseOf(2));
    EXPECT_EQ(rig.step(), Step::fetching);
    ASSERT_EQ(rig.installs.size(), 1u);
    // While one runs, and once ready, a second install changes nothing.
    rig.updater->install(releaseOf(2));
    EXPECT_EQ(rig.installs.size(), 1u);
    rig.installed(failed);
    EXPECT_EQ(rig.step(), ok ? Step::ready : Step::offered);
    EXPECT_EQ(rig.updater->failure(), failed);
    ASSERT_EQ(rig.said.size(), 1u);
    EXPECT_EQ(rig.said[0], ok ? "Tolva 0.2.0 is ready — it's there the next time you open it"
                              : "Tolva 0.2.0 wasn't installed. The download isn't what Tolva's release key signed — it may "
                                "have been tampered with, and was deleted");
    rig.updater->checkNow(nullptr);
    rig.answer(releaseOf(2));
    // Ready survives every check and refuses installs; offered lets the next check install again.
    EXPECT_EQ(rig.installs.size(), ok ? 0u : 1u);
    EXPECT_EQ(rig.step(), ok ? Step::ready : Step::fetching);
    rig.updater->checkNow(nullptr);
    rig.answer(std::nullopt);
    EXPECT_EQ(rig.step(), ok ? Step::ready : Step::none);
    if (!ok) {
      // The install's outcome after a check cleared the stage is dropped.
      const auto before = rig.said.size();
      // Completes the retry, which is still pending although the check above has already reset the
      // stage to none.
      rig.installed(std::nullopt);
      EXPECT_EQ(rig.step(), Step::none);
      EXPECT_EQ(rig.said.size(), before);
    }
  }
}

// A check that fails says why: the completion gets the failure, and the run does not count as checked,
// though the next automatic check still waits the full interval.
TEST(Updater, AFailedCheckKeepsItsReason) {
  for (auto failure : {Failure::unreachable, Failure::unsignedFeed, Failure::unreadableFeed}) {
    Rig rig;
    rig.updater->start(nullptr);
    rig.answer(std::nullopt);
    ASSERT_TRUE(rig.updater->lastChecked());
    std::vector<Updater::Checked> got;
    // Sets the two checks 60 s apart, so the date of the last answered check and the stored date
    // of the last attempt can be told apart below.
    rig.clock.advance(60);
    rig.updater->checkNow([&](const Updater::Checked& found) { got.push_back(found); });
    rig.answer(std::nullopt, failure);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_FALSE(got[0].ok());
    EXPECT_EQ(got[0].error(), failure);
    EXPECT_EQ(rig.updater->failure(), failure);
    // Still the time of the first check, while the stored date that drives the schedule has moved
    // on to now.
    EXPECT_EQ(*rig.updater->lastChecked(), rig.clock.wallNow() - 60);
    EXPECT_EQ(*rig.store.number(Updater::checkedKey) + tolva::referenceDateOffset, rig.clock.wallNow());
    // The next check that gets an answer clears it.
    rig.updater->checkNow(nullptr);
    rig.answer(std::nullopt);
    EXPECT_EQ(rig.updater->failure(), std::nullopt);
    EXPECT_EQ(*rig.updater->lastChecked(), rig.clock.wallNow());
  }
}

TEST(Updater, SwitchingAutomaticInstallOnInstallsTheWaitingRelease) {
  Rig rig;
  rig.automatic(false);
  // Nothing is waiting yet, so the call has no effect.
  rig.updater->installIfWaiting();
  EXPECT_TRUE(rig.installs.empty());
  rig.updater->start(nullptr);
  rig.answer(releaseOf(2));
  EXPECT_EQ(rig.step(), Step::waiting);
  rig.automatic(true);
  rig.updater->installIfWaiting();
  // The waiting release goes to the installer without another fetch.
  EXPECT_EQ(rig.step(), Step::fetching);
  ASSERT_EQ(rig.installs.size(), 1u);
  EXPECT_EQ(rig.installs[0].first, releaseOf(2));
}

TEST(Updater, RelaunchQuitsOnlyOnceTheNewRunStarted) {
  for (bool starts : {true, false}) {
    tolva::test::TempDir dir;
    Defaults store{dir / "d.json"};
    ManualClock clock;
    bool quit = false;
    // Only the two services that relaunch uses are set, so this updater is never started.
    Updater::Services services;
    services.startAgain = [starts] { return starts; };
    services.quit = [&quit] { quit = true; };
    Updater updater(clock, store, std::move(services), {InstalledCopy::Kind::ownFolder, "0.1.0", 1, false});
    // relaunch returns what startAgain reported and calls quit only on true; when the new run
    // doesn't start, this one keeps running.
    EXPECT_EQ(updater.relaunch(), starts);
    EXPECT_EQ(quit, starts);
  }
}

}  // namespace
