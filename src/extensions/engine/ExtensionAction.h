#pragma once
#include <string>

#include "extensions/engine/ExtensionIcons.h"

namespace tolva {

// The toolbar button an extension declares: "action" (Manifest V3), "browser_action" or "page_action".
struct ExtensionAction {
  enum class Kind { action, browserAction, pageAction };
  Kind kind = Kind::action;
  std::string defaultTitle;
  std::string defaultPopup;
  ExtensionIcons icons;
};

}  // namespace tolva
