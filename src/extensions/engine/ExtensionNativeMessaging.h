#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionNativePort;

// Who serves runtime.sendNativeMessage and runtime.connectNative: programs outside the browser and the
// browser's own applications. The engine checks the extension's "nativeMessaging" permission first;
// the browser implements this and hands it to the engine.
class ExtensionNativeMessaging {
 public:
  virtual ~ExtensionNativeMessaging() = default;
  // One message, one reply; `done` is called once, with the reply or with an error text. The sender is
  // the one the engine's bridge saw.
  virtual void sendMessage(const std::string& application, const nlohmann::json& message,
                           const ExtensionSender& sender,
                           std::function<void(nlohmann::json reply, std::optional<std::string> error)> done) = 0;
  // Takes the port (the error text when it is refused; the port is then left alone).
  virtual std::optional<std::string> connect(const std::shared_ptr<ExtensionNativePort>& port) = 0;
};

}  // namespace tolva
