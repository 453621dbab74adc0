#pragma once
#include <functional>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// Pictures of the tab list at a size the window does not have: "strip" the tab strip at a chosen width,
// "column" the sidebar at the user's sidebar width and a chosen height. Each draws a fresh view of the
// live browser in an off-screen window of its own.
struct BenchStrip {
  using Reply = std::function<void(const nlohmann::json&)>;

  static constexpr double stripHeight = 52;
  static constexpr double defaultWidth = 1100;
  static constexpr double defaultHeight = 600;
  static constexpr unsigned stripSettleMs = 300;
  static constexpr unsigned columnSettleMs = 400;

  static void strip(Bench&, const nlohmann::json& request, const Reply& reply);
  static void column(Bench&, const nlohmann::json& request, const Reply& reply);

  // A size in whole points: the number given, else the default; at least 1 and at most what X can hold.
  static int size(const nlohmann::json& request, const char* key, double fallback);
};

}  // namespace tolva
