#pragma once
#include <string>

namespace tolva {

// One static ruleset of declarative network requests: a JSON file of rules inside the extension.
struct RuleResource {
  std::string id;
  bool enabled = false;
  std::string path;
};

}  // namespace tolva
