#pragma once
#include <functional>

#include <nlohmann/json.hpp>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

// Answers the one-shot native messages extensions send to the browser itself (the application "tolva",
// or none): the calls of the chrome.* interfaces the engine lacks. The sender is the one the engine's
// bridge saw, never what the message says. The browser implements it; the program hands it to the
// native messaging service.
class BrowserMessages {
 public:
  virtual ~BrowserMessages() = default;
  // `done` is called once, with the reply object ({"value"} or {"error"}).
  virtual void answer(const nlohmann::json& message, const ExtensionSender& sender,
                      std::function<void(nlohmann::json reply)> done) = 0;
};

}  // namespace tolva
