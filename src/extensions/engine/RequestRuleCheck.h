#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolva {

// Checks declarative request rules the way Chrome does before it takes them, with Chrome's error texts
// ("Rule with id 5 can only specify one of "urlFilter" or "regexFilter" keys."), so that an extension
// written against Chrome reports the same mistakes here.
class RequestRuleCheck {
 public:
  enum class Scope { packaged, dynamic, session };

  // Chrome's limits.
  static constexpr size_t maxDynamicRules = 30000;
  static constexpr size_t maxSessionRules = 5000;
  static constexpr size_t maxRegexRules = 1000;

  // The error text for a rule Chrome would refuse; none when it is sound.
  static std::optional<std::string> check(const nlohmann::json& rule, Scope scope);
  // The whole list: ids unique, every rule sound, within the limit of the scope.
  static std::optional<std::string> checkList(const nlohmann::json& rules, Scope scope);
};

}  // namespace tolva
