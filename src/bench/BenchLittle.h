#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The "little" command: opens a little window for a link without showing it, keeps or closes the newest,
// and reports the little windows, the tabs and the current tab by host.
struct BenchLittle {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void little(Bench&, const nlohmann::json& request, const Reply& reply);

  // The text as an absolute address, or none when it does not parse as one.
  static std::optional<std::string> absolute(const std::string& text);
  // The address's host as written (percent-encoded); none without an address or a host.
  static std::optional<std::string> hostOf(const std::string& address);
};

}  // namespace tolva
