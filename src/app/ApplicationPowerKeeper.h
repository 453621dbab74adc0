#pragma once
#include "platform/PowerKeeper.h"

typedef struct _GtkApplication GtkApplication;

namespace tolva {

// Holds through the application's session inhibitors (the session manager, else the desktop portal):
// "display" keeps the session from going idle and the machine from suspending, "system" keeps it from
// suspending. Activity is told to the session's screen saver service.
class ApplicationPowerKeeper : public PowerKeeper {
 public:
  explicit ApplicationPowerKeeper(GtkApplication* app) : app_(app) {}

  unsigned hold(Level level, const std::string& reason) override;
  void release(unsigned cookie) override;
  void reportActivity() override;

 private:
  GtkApplication* app_;
};

}  // namespace tolva
