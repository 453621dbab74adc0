#pragma once
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The window commands. "resize" walks the main window to a new size in small steps; the toolkit sets
// the size, and the top-left corner stays where it is (under X11 nothing else moves it; Wayland gives
// a client no place of its own at all).
struct BenchWindow {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void resize(Bench&, const nlohmann::json& request, const Reply& reply);

  // "steps" as the command reads it: 12 unless a whole number, and at least 1.
  static long readSteps(const nlohmann::json& request);
  // The sizes the walk sets, from the first step to the last (which is the target itself).
  static std::vector<std::pair<int, int>> walk(std::pair<int, int> from, std::pair<double, double> to, long steps);
};

}  // namespace tolva
