#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

class Browser;
class ExtensionContext;
class ExtensionManager;

// One chrome.* call an extension's page or background sent to the browser, past the dispatcher's gates:
// the api name ("bookmarks.getTree", "setting.get:privacy.services.passwordSavingEnabled"), the
// arguments in Chrome's order, and who asked.
struct BrowserCall {
  std::string api;
  nlohmann::json args = nlohmann::json::array();
  std::string extensionId;  // the running extension's own id, as the engine knows it
  ExtensionContext& context;
  Browser& browser;
  ExtensionManager& owner;
  bool userGesture = false;  // the sending frame had a person's recent act behind it

  // The first argument; null when there is none.
  const nlohmann::json& first() const {
    static const nlohmann::json none;
    return args.is_array() && !args.empty() ? args[0] : none;
  }
};

}  // namespace tolva
