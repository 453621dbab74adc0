#pragma once
#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace tolva {

// A small modal window that asks for a security key's PIN over the browser's window. `answer` hears
// once: the PIN, or none when the person cancels or closes the window. The PIN is kept nowhere.
class PinQuestion {
 public:
  static void show(Gtk::Window* parent, const std::string& site, std::function<void(std::optional<std::string>)> answer);
};

}  // namespace tolva
