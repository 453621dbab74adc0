#pragma once
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The tab commands: "tabs", "open", "go", "close", "wait", "sleep", "select".
struct BenchTabs {
  using Reply = std::function<void(const nlohmann::json&)>;

  static void tabs(Bench&, const nlohmann::json& request, const Reply& reply);
  static void open(Bench&, const nlohmann::json& request, const Reply& reply);
  static void go(Bench&, const nlohmann::json& request, const Reply& reply);
  static void close(Bench&, const nlohmann::json& request, const Reply& reply);
  static void wait(Bench&, const nlohmann::json& request, const Reply& reply);
  static void sleep(Bench&, const nlohmann::json& request, const Reply& reply);
  static void select(Bench&, const nlohmann::json& request, const Reply& reply);

  // A typed address as a URL, or nothing when the text reads as a search or has a scheme we do not open.
  static std::optional<std::string> url(const std::optional<std::string>& text);
  // Closes a tab through the browser, taking its page out of the room first.
  static void closeTab(Bench&, const std::string& id);
  // Answers once the tab's load has settled or the deadline (monotonic seconds) has passed.
  static void waitForLoad(Bench&, const std::string& id, double deadline, const Reply& reply);
};

}  // namespace tolva
