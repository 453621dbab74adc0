#pragma once
#include <string>

namespace tolva {

// Keeps the machine or its display awake for as long as a hold lasts, through the session's inhibitors.
class PowerKeeper {
 public:
  enum class Level { system, display };

  virtual ~PowerKeeper() = default;
  // A hold's cookie, never 0; 0 when the session took none (no session manager, refused).
  virtual unsigned hold(Level level, const std::string& reason) = 0;
  virtual void release(unsigned cookie) = 0;
  // Tells the session the person is active (its idle time starts again); nothing where it cannot be told.
  virtual void reportActivity() = 0;
};

}  // namespace tolva
