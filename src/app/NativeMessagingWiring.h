#pragma once
#include <memory>

namespace tolva {

class BrowserMessages;
class Clock;
class ExtensionEngine;
class NativeMessagingService;

// Native messaging and the WebSocket bridge for the program's extensions: hosts are found in the
// Chromium-family browsers' folders of this user ($XDG_CONFIG_HOME) and of the system; the browser's
// own one-shot messages go to `browser`. Goes before the engine and the browser's answerer do.
class NativeMessagingWiring {
 public:
  NativeMessagingWiring(ExtensionEngine& engine, BrowserMessages* browser, Clock& clock);
  ~NativeMessagingWiring();
  NativeMessagingWiring(const NativeMessagingWiring&) = delete;
  NativeMessagingWiring& operator=(const NativeMessagingWiring&) = delete;

  NativeMessagingService& service() { return *service_; }

 private:
  ExtensionEngine& engine_;
  std::unique_ptr<NativeMessagingService> service_;
};

}  // namespace tolva
