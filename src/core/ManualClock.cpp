/*
 * Time stands still until advance() moves it, running due work by due time and, on a tie, in the
 * order it was scheduled.
 */
#include "core/ManualClock.h"

#include <algorithm>

namespace tolva {

Timer ManualClock::after(double seconds, std::function<void()> work) {
  auto state = std::make_shared<Timer::State>();
  state->work = std::move(work);
  entries_.push_back({now_ + std::max(0.0, seconds), seq_++, state});
  return Timer(state);
}

void ManualClock::advance(double seconds) {
  double end = now_ + seconds;
  for (;;) {
    auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (next == entries_.end() || next->due > end) break;
    // Work sees its own due time as now: advancing 5 s over work that reschedules itself every 2 s
    // fires it at 2 and 4.
    now_ = std::max(now_, next->due);
    auto state = next->state.lock();
    // Erased before firing, since the work may add entries and invalidate the iterator.
    entries_.erase(next);
    if (state) Timer::fire(state);  // work may schedule more
  }
  now_ = end;
}

size_t ManualClock::pendingCount() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
    auto s = e.state.lock();
    return s && !s->done;
  }));
}

}  // namespace tolva
