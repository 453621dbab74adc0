/*
 * Joins the server of a native application to an extension's port through two callbacks one way
 * and two signals the other. Either side can end it, and the first to do so sets disconnected_,
 * after which posts in both directions are dropped.
 */
#include "extensions/engine/ExtensionNativePort.h"

namespace tolva {

ExtensionNativePort::ExtensionNativePort(std::string extensionId, std::string application, ToExtension toExtension,
                                         CloseExtension closeExtension)
    : extensionId_(std::move(extensionId)),
      application_(std::move(application)),
      toExtension_(std::move(toExtension)),
      closeExtension_(std::move(closeExtension)) {}

void ExtensionNativePort::post(const nlohmann::json& message) {
  if (!disconnected_ && toExtension_) toExtension_(message);
}

void ExtensionNativePort::disconnect(const std::optional<std::string>& error) {
  if (disconnected_) return;
  // Set before the callback runs, so a call that comes back into this port from it finds the port
  // closed.
  disconnected_ = true;
  // The extension's side is told once; what it still had in flight goes nowhere.
  auto close = std::move(closeExtension_);
  toExtension_ = nullptr;
  if (close) close(error);
}

void ExtensionNativePort::fromExtension(const nlohmann::json& message) {
  if (!disconnected_) received_.emit(message);
}

void ExtensionNativePort::extensionClosed() {
  if (disconnected_) return;
  disconnected_ = true;
  toExtension_ = nullptr;
  // Dropped uncalled, since the extension's side has already ended; the server hears closed()
  // instead, which disconnect() does not emit.
  closeExtension_ = nullptr;
  closed_.emit();
}

}  // namespace tolva
