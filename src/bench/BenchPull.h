#pragma once
#include <functional>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The "pull" command: plays a sideways two-finger pull on the current tab's page in "steps" equal parts
// over "ms" milliseconds, and tells the tab's address before and 1.2 s after the last part.
struct BenchPull {
  using Reply = std::function<void(const nlohmann::json&)>;
  static constexpr unsigned settleMs = 1200;
  static void pull(Bench&, const nlohmann::json& request, const Reply& reply);
};

}  // namespace tolva
