/*
 * Runs delayed work as one-shot GLib timeouts and hands out the process-wide clock, which
 * setMain() can replace. A timer's state is shared between the returned Timer and the GLib source.
 */
#include "core/MainClock.h"

#include <glib.h>

#include <cmath>

namespace tolva {

namespace {
Clock* installed = nullptr;
}

Clock& Clock::main() {
  static MainClock clock;
  return installed ? *installed : clock;
}

// The pointer is not owned, so the clock must outlive its use; null brings the GLib clock back.
void Clock::setMain(Clock* clock) { installed = clock; }

double MainClock::now() const { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

double MainClock::wallNow() const { return static_cast<double>(g_get_real_time()) / 1e6; }

Timer MainClock::after(double seconds, std::function<void()> work) {
  auto state = std::make_shared<Timer::State>();
  state->work = std::move(work);
  auto* holder = new std::shared_ptr<Timer::State>(state);
  guint ms = seconds <= 0 ? 0 : static_cast<guint>(std::llround(seconds * 1000));
  guint id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        // A copy of its own keeps the state alive while the work runs, even if the work drops its
        // Timer.
        auto keep = *static_cast<std::shared_ptr<Timer::State>*>(data);
        keep->detach = nullptr;  // the source ends with this call
        Timer::fire(keep);
        return G_SOURCE_REMOVE;
      },
      holder, [](gpointer data) { delete static_cast<std::shared_ptr<Timer::State>*>(data); });
  state->detach = [id] { g_source_remove(id); };
  return Timer(state);
}

}  // namespace tolva
