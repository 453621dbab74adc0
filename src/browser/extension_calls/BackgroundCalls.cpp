/*
 * Answers an extension's calls about its own background: whether it was loaded before, restarting
 * it, and waking it. A wake runs as a chain in which attempt() races one load against a time limit
 * and outcome() replies, schedules another attempt or falls back to reviving the extension. The
 * shared Wake carries the reply and the failure count through that chain, and timers_ owns the
 * pending limits and pauses.
 */
#include "browser/extension_calls/BackgroundCalls.h"

#include "browser/extension_models/ExtensionManager.h"
#include "core/Clock.h"
#include "extensions/engine/ExtensionContext.h"

namespace tolva {

namespace {

// The installed record the running extension was loaded from; none for one loaded some other way.
std::optional<std::string> recordOf(const ExtensionManager& owner, const std::string& extensionId) {
  // Matched through the running context's id, because revive() and loadedBefore() take the
  // record's id while calls carry the extension's.
  for (const auto& record : owner.installed())
    if (auto context = owner.context(record.id); context && context->id() == extensionId) return record.id;
  return std::nullopt;
}

}  // namespace

struct BackgroundCalls::Wake {
  std::string extensionId;
  ExtensionManager& owner;
  ExtensionReply reply;
  int failures = 0;
};

BackgroundCalls::BackgroundCalls(Clock& clock, Loads loads) : clock_(clock), loads_(std::move(loads)) {}

BackgroundCalls::~BackgroundCalls() {
  lifetime_.end();
  timers_.clear();
}

unsigned BackgroundCalls::later(double seconds, std::function<void()> work) {
  const unsigned key = nextTimer_++;
  timers_[key] = clock_.after(seconds, [this, key, work = std::move(work)] {
    // Copied out first, as erasing the timer may destroy this closure and the work it captured.
    auto run = work;
    timers_.erase(key);
    run();
  });
  return key;
}

void BackgroundCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "background.loadedBefore") {
    const auto record = recordOf(call.owner, call.extensionId);
    return reply(record && call.owner.loadedBefore(*record), std::nullopt);
  }
  if (call.api == "background.revive") {
    const double waited = call.first().is_number() ? call.first().get<double>() : 0;
    // With 30 seconds waited, a background that called 5 seconds ago is left running, while one
    // quiet for 40 is revived.
    if (waited > 0 && loads_.quietFor)
      if (auto quiet = loads_.quietFor(call.extensionId); quiet && *quiet < waited) return reply(false, std::nullopt);
    if (auto record = recordOf(call.owner, call.extensionId)) call.owner.revive(*record, stoppedAnswering);
    return reply(nullptr, std::nullopt);
  }
  if (call.api == "background.wake") {
    if (!loads_.has || !loads_.load || !loads_.has(call.extensionId)) return reply(nullptr, std::nullopt);
    return attempt(std::make_shared<Wake>(Wake{call.extensionId, call.owner, std::move(reply)}));
  }
  reply(nullptr, call.api + " isn't available in Tolva");
}

// One time-limited load: whichever ends first, the engine's answer or the limit, decides; the other is
// ignored.
void BackgroundCalls::attempt(std::shared_ptr<Wake> wake) {
  // Shared because finish is copied into both the timer and the load callback, and both copies
  // must see the same state.
  auto finished = std::make_shared<bool>(false);
  auto limit = std::make_shared<unsigned>(0);
  auto finish = [this, alive = lifetime_.token(), wake, finished, limit](std::optional<std::string> error) {
    if (alive.expired() || *finished) return;
    *finished = true;
    timers_.erase(*limit);
    outcome(wake, std::move(error));
  };
  *limit = later(loadLimit, [finish] { finish(std::string(noAnswer)); });
  // Called after the limit is set, so even an immediate answer finds the timer to erase.
  loads_.load(wake->extensionId, finish);
}

void BackgroundCalls::outcome(std::shared_ptr<Wake> wake, std::optional<std::string> error) {
  if (!error) return wake->reply(nullptr, std::nullopt);
  // Failures one and two lead to another load after the pause, the third to revive(): at worst
  // about 24.8 seconds, three limits of 8 and two pauses of 0.4.
  if (++wake->failures < attempts) {
    later(pause, [this, wake] { attempt(wake); });
    return;
  }
  // The manager may refuse (not installed, off, restarted a moment ago): the answer is the same.
  if (auto record = recordOf(wake->owner, wake->extensionId)) wake->owner.revive(*record, wouldNotStart);
  wake->reply(nullptr, std::nullopt);
}

}  // namespace tolva
