#pragma once
#include <memory>

namespace tolva {

class ExtensionEngine;
class NativeMessagingService;

// Native messaging and the WebSocket bridge for the program's extensions: hosts are found in the
// Chromium-family browsers' folders of this user ($XDG_CONFIG_HOME) and of the system. Goes before the
// engine does.
class NativeMessagingWiring {
 public:
  explicit NativeMessagingWiring(ExtensionEngine& engine);
  ~NativeMessagingWiring();
  NativeMessagingWiring(const NativeMessagingWiring&) = delete;
  NativeMessagingWiring& operator=(const NativeMessagingWiring&) = delete;

  NativeMessagingService& service() { return *service_; }

 private:
  ExtensionEngine& engine_;
  std::unique_ptr<NativeMessagingService> service_;
};

}  // namespace tolva
