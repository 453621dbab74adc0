#pragma once
#include <functional>
#include <nlohmann/json.hpp>

namespace Gtk {
class Window;
}

namespace tolva {

class ExtensionCommands;

// Extensions' keyboard commands in a browser window: a key press the window's own shortcuts left alone goes
// to the extensions before the page sees it. currentTab describes the window's current tab as extensions
// see it (null when it cannot be told).
class ExtensionKeys {
 public:
  static void place(Gtk::Window& window, ExtensionCommands& commands, std::function<nlohmann::json()> currentTab);
};

}  // namespace tolva
