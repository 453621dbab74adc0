#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>

namespace tolva {

// The far end of a port an extension opened with runtime.connectNative: whoever serves the application
// (a native host, the WebSocket bridge) holds it. Messages the extension posts arrive through received();
// closed() tells that the extension's side went away. Once disconnected, nothing more reaches the
// extension and nothing more arrives from it.
class ExtensionNativePort {
 public:
  using ToExtension = std::function<void(const nlohmann::json& message)>;
  using CloseExtension = std::function<void(const std::optional<std::string>& error)>;

  ExtensionNativePort(std::string extensionId, std::string application, ToExtension toExtension,
                      CloseExtension closeExtension);
  ExtensionNativePort(const ExtensionNativePort&) = delete;
  ExtensionNativePort& operator=(const ExtensionNativePort&) = delete;

  const std::string& extensionId() const { return extensionId_; }
  const std::string& application() const { return application_; }
  bool disconnected() const { return disconnected_; }

  // To the extension's port.onMessage; nothing once disconnected.
  void post(const nlohmann::json& message);
  // Closes the extension's port; the error becomes runtime.lastError in its onDisconnect.
  void disconnect(const std::optional<std::string>& error = std::nullopt);

  sigc::signal<void(const nlohmann::json&)>& received() { return received_; }
  sigc::signal<void()>& closed() { return closed_; }

  // The engine's side: what the extension posted, and that it disconnected or went away.
  void fromExtension(const nlohmann::json& message);
  void extensionClosed();

 private:
  std::string extensionId_;
  std::string application_;
  ToExtension toExtension_;
  CloseExtension closeExtension_;
  bool disconnected_ = false;
  sigc::signal<void(const nlohmann::json&)> received_;
  sigc::signal<void()> closed_;
};

}  // namespace tolva
