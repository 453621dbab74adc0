#pragma once
#include <string>

namespace tolva {

// A keyboard command of an extension; "_execute_action" and its older spellings press the action.
struct ExtensionCommand {
  std::string name;
  std::string description;
  std::string shortcut;  // the suggested key for Linux, else the default one; empty when none is suggested
  bool global = false;
  bool pressesAction() const {
    return name == "_execute_action" || name == "_execute_browser_action" || name == "_execute_page_action";
  }
};

}  // namespace tolva
