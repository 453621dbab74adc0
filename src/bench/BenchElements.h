#pragma once
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The element commands. "click", "type" and "submit" act inside the page through a short page script;
// "tap" sends a real pointer click (XTest) at the element's centre.
struct BenchElements {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void click(Bench&, const nlohmann::json& request, const Reply& reply);
  static void type(Bench&, const nlohmann::json& request, const Reply& reply);
  static void submit(Bench&, const nlohmann::json& request, const Reply& reply);
  static void tap(Bench&, const nlohmann::json& request, const Reply& reply);

  // A request text as one JavaScript string literal.
  static std::string literal(const std::string& text);
  static std::string findScript(const std::string& selector);
  static std::string actScript(const std::string& command, const std::string& selector, const std::string& value);
  // The X modifier keysyms a "mods" array asks for: "shift", "cmd" (Control here) and "opt" (Alt).
  static std::vector<unsigned long> modifierKeys(const nlohmann::json& mods);
};

}  // namespace tolva
