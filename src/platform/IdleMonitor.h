#pragma once
#include <functional>
#include <optional>

namespace tolva {

// How long the person has left the session alone and whether its screen is locked, as the desktop tells
// it. Either may be unknown: a session without a desktop (a bare X server, a test display) has neither.
class IdleMonitor {
 public:
  struct Reading {
    std::optional<bool> locked;
    std::optional<double> idleSeconds;  // since the last input of any kind
  };

  virtual ~IdleMonitor() = default;
  // Answers on the main loop, once; never blocks.
  virtual void read(std::function<void(Reading)> done) = 0;
};

}  // namespace tolva
