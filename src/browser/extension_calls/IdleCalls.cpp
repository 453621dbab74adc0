/*
 * Turns one reading of the idle monitor into a state name, replying when the reading arrives.
 */
#include "browser/extension_calls/IdleCalls.h"

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"

namespace tolva {

// A lock wins over any idle time, and an untold lock counts as unlocked. The interval itself is
// already idle: at 60, 60 seconds give "idle" and 59 "active".
std::string IdleCalls::stateFor(const IdleMonitor::Reading& reading, double interval) {
  if (reading.locked.value_or(false)) return "locked";
  if (!reading.idleSeconds) return "unknown";
  return interval <= *reading.idleSeconds ? "idle" : "active";
}

void IdleCalls::call(const BrowserCall& call, ExtensionReply reply) {
  // The browser never asks the session for its lock delay.
  if (call.api == "idle.getAutoLockDelay") return reply(0, std::nullopt);
  if (call.api != "idle.queryState") return reply(nullptr, BrowserCallDispatcher::unavailable(call.api));
  const double interval = call.first().is_number() ? call.first().get<double>() : defaultInterval;
  auto alive = lifetime_.token();
  monitor_.read([alive, interval, reply](IdleMonitor::Reading reading) {
    // A reading that comes after lifetime_ has ended gets no reply.
    if (alive.expired()) return;
    reply(stateFor(reading, interval), std::nullopt);
  });
}

}  // namespace tolva
