#pragma once
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

namespace tolva {

class ExtensionCommands;
class MainWindow;

// Extensions' keyboard commands in the browser window: the window's key table asks them before the
// browser's own chords and runs the one bound to a press. currentTab describes the window's current tab
// as extensions see it (null when it cannot be told). The window may outlive the commands: once alive
// has expired, no press is theirs.
class ExtensionKeys {
 public:
  static void place(MainWindow& window, ExtensionCommands& commands, std::function<nlohmann::json()> currentTab,
                    std::weak_ptr<bool> alive);
};

}  // namespace tolva
