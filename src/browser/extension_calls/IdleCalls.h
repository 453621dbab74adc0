#pragma once
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "core/Lifetime.h"
#include "platform/IdleMonitor.h"

namespace tolva {

// idle.queryState and idle.getAutoLockDelay from the session's idle monitor: "locked" while the screen is
// locked, "idle" once the person has left it alone for the detection interval (60 s unless given),
// "active" before that, and "unknown" where the session tells neither.
class IdleCalls : public BrowserCallGroup {
 public:
  static constexpr double defaultInterval = 60;

  explicit IdleCalls(IdleMonitor& monitor) : monitor_(monitor) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  static std::string stateFor(const IdleMonitor::Reading& reading, double interval);

 private:
  IdleMonitor& monitor_;
  Lifetime lifetime_;
};

}  // namespace tolva
