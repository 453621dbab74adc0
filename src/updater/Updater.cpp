/*
 * Decides when to ask for an update and moves a release through its stages, while the services
 * passed in do the network and the files. A timer that rearms itself leads to a check when one is
 * due. A newer release is installed at once or waits for the person, and the install ends as ready
 * or as offered for another try. The stage keeps a second install out and the checking flag a
 * second check. The callbacks given to fetch and install hold a lifetime token, so an answer after
 * destruction is dropped.
 */
#include "updater/Updater.h"

#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

Updater::Updater(Clock& clock, Defaults& store, Services services, Facts facts)
    : clock_(clock), store_(store), services_(std::move(services)), facts_(std::move(facts)) {}

Updater::~Updater() {
  lifetime_.end();
  timer_.cancel();
}

// A choice never stored counts as yes.
bool Updater::installsAutomatically() const { return store_.boolean(installKey).value_or(true); }

std::string Updater::describe(Failure failure) {
  switch (failure) {
    case Failure::unreachable: return tr("Couldn't get the update feed from its server — Tolva will try again later");
    case Failure::unsignedFeed: return tr("The update feed isn't signed with Tolva's release key — it was ignored");
    case Failure::unreadableFeed: return tr("The update feed couldn't be read — it was ignored");
    case Failure::download: return tr("The download didn't finish — try again later");
    case Failure::forged:
      return tr("The download isn't what Tolva's release key signed — it may have been tampered with, and was deleted");
    case Failure::damaged: return tr("The download isn't a Tolva that can replace this one — it was deleted");
    case Failure::notNewer: return tr("The download isn't newer than this Tolva — it was deleted");
    case Failure::notPlaced: return tr("Tolva couldn't put it in its folder — this version stays as it was");
    case Failure::oversized:
      return tr("The update server sent more than an update can be — Tolva stopped reading and will try again later");
  }
  return {};
}

void Updater::tell(const std::string& text) const {
  if (say_) say_(text);
}

void Updater::start(Say say) {
  // Taken over on every call, while started_ keeps a second call from arming a second timer.
  say_ = std::move(say);
  if (!updatesItself()) return;
  if (services_.removeOldCopy) services_.removeOldCopy();
  if (!started_) {
    started_ = true;
    timer_ = clock_.after(tickSeconds, [this] { tick(); });
  }
  checkIfDue();
}

void Updater::tick() {
  timer_ = clock_.after(tickSeconds, [this] { tick(); });
  checkIfDue();
}

void Updater::checkIfDue() {
  if (!updatesItself()) return;
  // Stored as seconds since 2001; absent means the distant past. A date in the future (the clock was set
  // back) waits until the full interval after it.
  const auto stored = store_.number(checkedKey);
  // The comparison is strict: a check exactly dueSeconds ago is not yet due.
  const bool due = !stored || clock_.wallNow() - (*stored + referenceDateOffset) > dueSeconds;
  // A daily check that fails waits for the next day quietly, unless the server misbehaved: that is told.
  if (facts_.checksAlways || due)
    checkNow([this](const Checked& found) {
      if (!found.ok() && found.error() == Failure::oversized) tell(describe(found.error()));
    });
}

void Updater::checkNow(Found then) {
  // A call turned away here does not reach its callback, so a caller must not wait for one.
  if (!updatesItself() || checking() || !services_.fetch) return;
  checking.set(true);
  auto alive = lifetime_.token();
  services_.fetch([this, alive, then = std::move(then)](const Checked& found) {
    if (alive.expired()) return;
    checked(found, then);
  });
}

void Updater::checked(const Checked& found, const Found& then) {
  // Cleared before the callback runs, so that one asking for another check is not turned away.
  checking.set(false);
  const double now = clock_.wallNow();
  // A failed check waits the full interval too, so a broken feed is not asked on every tick.
  store_.set(checkedKey, now - referenceDateOffset);
  failure.set(found.ok() ? std::nullopt : std::optional(found.error()));
  // Moves only on success, unlike the stored date above, which also moves when a check fails.
  if (found.ok()) lastChecked.set(now);
  const std::optional<Release> offered = found.ok() ? *found : std::nullopt;
  // The build must be strictly higher, so the running build is not offered again. Without a
  // runsHere service the system is taken to fit.
  const bool newer = offered && offered->build > facts_.currentBuild &&
                     (!services_.runsHere || services_.runsHere(*offered));
  if (!newer) {
    if (stage().step != Step::ready) stage.set({});
    // A release that is older or does not run here is reported like an empty feed: success with
    // nothing in it.
    if (then) then(found.ok() ? Checked(std::nullopt) : Checked(found.error()));
    return;
  }
  const Release release = *offered;
  if (then) then(Checked(release));
  if (installsAutomatically()) {
    install(release);
    return;
  }
  const Stage now_ = stage();
  if (now_.step == Step::fetching || now_.step == Step::ready) return;
  // The same release found again is not announced twice; a different one replaces it and is told.
  if (now_.step == Step::waiting && now_.release == release) return;
  stage.set({Step::waiting, release});
  tell(tr("Tolva %@ is out — it's in Settings", {release.version}));
}

void Updater::install(const Release& release) {
  if (!updatesItself() || !services_.install) return;
  // The waiting and offered stages pass, which is what lets installIfWaiting() and retry() come
  // through here.
  if (stage().step == Step::fetching || stage().step == Step::ready) return;
  // Set before the service is called, because it may answer at once, for example when the folder
  // cannot be written, and finish() accepts an answer only in this stage.
  stage.set({Step::fetching, release});
  failure.set(std::nullopt);
  progress.set(0.0);
  auto alive = lifetime_.token();
  services_.install(
      release,
      [this, alive](double done) {
        if (!alive.expired()) progress.set(done);
      },
      [this, alive, release](const Result<void, Failure>& installed) {
        if (!alive.expired()) finish(release, installed);
      });
}

void Updater::installIfWaiting() {
  if (stage().step == Step::waiting && stage().release) install(*stage().release);
}

void Updater::retry() {
  if (stage().step == Step::offered && stage().release) install(*stage().release);
}

bool Updater::relaunch() {
  // Quits only once the new copy has been started; if that fails, this one keeps running and the
  // caller gets false.
  if (!services_.startAgain || !services_.startAgain()) return false;
  if (services_.quit) services_.quit();
  return true;
}

void Updater::finish(const Release& release, const Result<void, Failure>& installed) {
  // An answer for another release, or one that comes after the stage has moved on, changes
  // nothing.
  if (stage().step != Step::fetching || stage().release != release) return;
  progress.set(std::nullopt);
  failure.set(installed.ok() ? std::nullopt : std::optional(installed.error()));
  if (installed.ok()) {
    stage.set({Step::ready, release});
    tell(tr("Tolva %@ is ready — it's there the next time you open it", {release.version}));
  } else {
    // Offered is the stage retry() acts on; installIfWaiting() leaves it alone, so a failed
    // install is not repeated from there.
    stage.set({Step::offered, release});
    // The reason goes with the notice: the About page says it too, but a toast is what the person sees.
    tell(tr("Tolva %@ wasn't installed. %@", {release.version, describe(installed.error())}));
  }
}

}  // namespace tolva
