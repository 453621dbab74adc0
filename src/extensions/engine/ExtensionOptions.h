#pragma once
#include <string>

namespace tolva {

// An extension's options page: "options_ui" (shown inside the browser unless open_in_tab) or the older
// "options_page" (always a tab).
struct ExtensionOptions {
  std::string page;
  bool openInTab = true;
};

}  // namespace tolva
