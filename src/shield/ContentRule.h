#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tolva {

// One WebKit content rule: a trigger (which loads) and an action (what happens to them).
struct ContentRule {
  enum class Action { Block, IgnorePreviousRules, CssDisplayNone };
  enum class LoadType { Any, FirstParty, ThirdParty };

  Action action = Action::Block;
  std::string selector;  // CssDisplayNone only
  std::string urlFilter;
  LoadType loadType = LoadType::Any;
  std::vector<std::string> resourceTypes;
  std::vector<std::string> ifDomains;  // each "*" + domain
  std::vector<std::string> unlessDomains;
  bool caseSensitive = false;  // the url-filter matches letters in their case only

  // Compact JSON with members sorted by name at every level: equal rules give equal texts.
  std::string json() const;
  nlohmann::json toJson() const;

  bool operator==(const ContentRule&) const = default;
};

// Appends text as a JSON string literal (quotes included).
void appendJsonString(std::string& out, std::string_view text);

}  // namespace tolva
