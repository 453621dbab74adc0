/*
 * Computes the chrome's top inset and delays the page's resize when an edge gains chrome, by
 * keeping that edge's old room until a timer lands.
 */
#include "window/ChromeLayout.h"

#include "core/Clock.h"

namespace tolva {

double Chrome::topInset() const {
  if (hidden()) return 0;
  if (sidebar) return barShown() ? 30 : 0;
  if (folded) return 34;
  if (bottom) return barShown() ? 64 : 34;
  return barShown() ? 82 : 52;
}

ChromeLayout::ChromeLayout(Clock& clock) : clock_(clock) {}

void ChromeLayout::pin(Insets now) {
  if (!room_) room_ = now;
}

void ChromeLayout::change(Insets old, Insets now) {
  Insets from = room_.value_or(now);
  bool deferred = false;
  Insets next = now;
  if (old.leading == 0 && now.leading > 0) {
    next.leading = from.leading;
    deferred = true;
  }
  if (old.top == 0 && now.top > 0) {
    next.top = from.top;
    deferred = true;
  }
  // Each change outdates earlier timers, so only the newest may settle the room, using the insets
  // current at that time.
  int ticket = ++ticket_;
  room_ = next;
  if (changed) changed();
  if (!deferred) return;
  settle_ = clock_.after(settleDelay, [this, ticket] {
    if (ticket != ticket_) return;
    if (current) room_ = current();
    if (changed) changed();
  });
}

}  // namespace tolva
