#pragma once
#include "browser/Command.h"

namespace tolva {

class Browser;

// What each menu and key command does to the browser, its tabs and the settings. The window's binding hands
// every command here first; a command without a browser operation (its area does not exist yet) is left to
// the caller.
class Commands {
 public:
  // Performs the command; false when it has no browser operation.
  static bool run(Browser& browser, Command command, int argument);
  // The control key went up: after stepping through tabs with it held, the highlighted one opens.
  static void controlReleased(Browser& browser);
};

}  // namespace tolva
