#pragma once
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The "space" command: makes, switches, moves and deletes spaces, drives the space swipe without a
// trackpad, and reports the spaces, the parked tabs, the swipe, which store every live page uses, the
// stores of our own and, on request, the data still held by deleted spaces' stores.
struct BenchSpace {
  using Reply = std::function<void(const nlohmann::json&)>;

  static constexpr unsigned storesAfterMs = 500;

  static void space(Bench&, const nlohmann::json& request, const Reply& reply);

  // A 1-based "index" as a list position: none when it is not a whole number or 1 cannot be taken.
  static std::optional<int> position(const nlohmann::json& request);
};

}  // namespace tolva
