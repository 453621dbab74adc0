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

bool Updater::installsAutomatically() const { return store_.boolean(installKey).value_or(true); }

void Updater::tell(const std::string& text) const {
  if (say_) say_(text);
}

void Updater::start(Say say) {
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
  const bool due = !stored || clock_.wallNow() - (*stored + referenceDateOffset) > dueSeconds;
  if (facts_.checksAlways || due) checkNow([](const std::optional<Release>&) {});
}

void Updater::checkNow(Found then) {
  if (!updatesItself() || checking() || !services_.fetch) return;
  checking.set(true);
  auto alive = lifetime_.token();
  services_.fetch([this, alive, then = std::move(then)](const std::optional<Release>& found) {
    if (alive.expired()) return;
    checked(found, then);
  });
}

void Updater::checked(const std::optional<Release>& found, const Found& then) {
  checking.set(false);
  const double now = clock_.wallNow();
  lastChecked.set(now);
  store_.set(checkedKey, now - referenceDateOffset);
  const bool newer = found && found->build > facts_.currentBuild && (!services_.runsHere || services_.runsHere(*found));
  if (!newer) {
    if (stage().step != Step::ready) stage.set({});
    if (then) then(std::nullopt);
    return;
  }
  const Release release = *found;
  if (then) then(release);
  if (installsAutomatically()) {
    install(release);
    return;
  }
  const Stage now_ = stage();
  if (now_.step == Step::fetching || now_.step == Step::ready) return;
  if (now_.step == Step::waiting && now_.release == release) return;
  stage.set({Step::waiting, release});
  tell(tr("Tolva %@ is out — it's in Settings", {release.version}));
}

void Updater::install(const Release& release) {
  if (!updatesItself() || !services_.install) return;
  if (stage().step == Step::fetching || stage().step == Step::ready) return;
  stage.set({Step::fetching, release});
  progress.set(0.0);
  auto alive = lifetime_.token();
  services_.install(
      release,
      [this, alive](double done) {
        if (!alive.expired()) progress.set(done);
      },
      [this, alive, release](bool installed) {
        if (!alive.expired()) finish(release, installed);
      });
}

void Updater::installIfWaiting() {
  if (stage().step == Step::waiting && stage().release) install(*stage().release);
}

bool Updater::relaunch() {
  if (!services_.startAgain || !services_.startAgain()) return false;
  if (services_.quit) services_.quit();
  return true;
}

void Updater::finish(const Release& release, bool installed) {
  if (stage().step != Step::fetching || stage().release != release) return;
  progress.set(std::nullopt);
  if (installed) {
    stage.set({Step::ready, release});
    tell(tr("Tolva %@ is ready — it's there the next time you open it", {release.version}));
  } else {
    stage.set({Step::offered, release});
    tell(tr("Tolva %@ is out — it's in Settings", {release.version}));
  }
}

}  // namespace tolva
