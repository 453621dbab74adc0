/*
 * Turns each gesture into one or more xdotool runs and waits for each to exit, so gestures happen
 * in the order they are called. All of them go through run(), where an empty optional means
 * failure and any text, even none, means success. window() reads the tool's NAME=value output and
 * remembers window ids by title pattern.
 */
#include "Hands.h"

#include <glib.h>

#include <sstream>
#include <thread>

namespace tolva::test {

std::optional<std::string> Hands::run(const std::vector<std::string>& arguments) {
  std::vector<const gchar*> argv{"xdotool"};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  gchar** env = g_get_environ();
  // Set in a copy of the environment, so the test's own DISPLAY stays as it was. The call may move
  // the array, hence the reassignment.
  env = g_environ_setenv(env, "DISPLAY", display_.c_str(), TRUE);
  gchar* out = nullptr;
  gint status = 0;
  gboolean spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), env, G_SPAWN_SEARCH_PATH, nullptr,
                                  nullptr, &out, nullptr, &status, nullptr);
  g_strfreev(env);
  std::string text = out ? out : "";
  g_free(out);
  // The exit status means something only if the program was started, so spawned is checked first.
  if (!spawned || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return text;
}

bool Hands::key(const std::string& chord) { return run({"key", "--clearmodifiers", chord}).has_value(); }

bool Hands::type(const std::string& text) { return run({"type", "--delay", "40", text}).has_value(); }

bool Hands::move(int x, int y) { return run({"mousemove", std::to_string(x), std::to_string(y)}).has_value(); }

bool Hands::click(int button) { return run({"click", std::to_string(button)}).has_value(); }

bool Hands::clickAt(int x, int y, int button) {
  // Moving first and pausing lets the toolkit see the pointer enter before the press.
  if (!move(x, y)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  return click(button);
}

bool Hands::drag(int fromX, int fromY, int toX, int toY, int steps) {
  if (!move(fromX, fromY)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  if (!run({"mousedown", "1"})) return false;
  for (int i = 1; i <= steps; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Multiplying before dividing keeps rounding from adding up: from 0 to 100 in 12 steps the
    // first stop is 8 and the last exactly 100. A failed move is passed over so that the button is
    // still released.
    move(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  return run({"mouseup", "1"}).has_value();
}

std::optional<Hands::Box> Hands::window(const std::string& titlePattern) {
  // The window found once is asked again by its id: a search walks every window on the display and
  // aborts when one vanishes under it (a popup closing), which would read as the window being gone.
  auto shape = std::optional<std::string>();
  if (auto known = found_.find(titlePattern); known != found_.end()) {
    shape = run({"getwindowgeometry", "--shell", known->second});
    // The remembered window no longer answers, so its id is dropped and the search below looks for
    // another.
    if (!shape) found_.erase(known);
  }
  if (!shape) {
    auto found = run({"search", "--onlyvisible", "--name", titlePattern});
    if (!found || found->empty()) return std::nullopt;
    // The search prints one id per line; the first is taken.
    std::string id = found->substr(0, found->find('\n'));
    shape = run({"getwindowgeometry", "--shell", id});
    if (!shape) return std::nullopt;
    // Remembered only once its geometry could be read.
    found_[titlePattern] = id;
  }
  Box box;
  std::istringstream lines(*shape);
  for (std::string line; std::getline(lines, line);) {
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    // For "X=120" the number is read from just after the equals sign; names not listed below are
    // ignored.
    const int value = std::atoi(line.c_str() + equals + 1);
    if (name == "X") box.x = value;
    else if (name == "Y") box.y = value;
    else if (name == "WIDTH") box.width = value;
    else if (name == "HEIGHT") box.height = value;
  }
  return box;
}

}  // namespace tolva::test
