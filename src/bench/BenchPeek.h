#pragma once
#include <functional>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The "peek" command: opens a link peek of an address from the current tab, or closes the open one.
struct BenchPeek {
  using Reply = std::function<void(const nlohmann::json&)>;
  static void peek(Bench&, const nlohmann::json& request, const Reply& reply);
};

}  // namespace tolva
