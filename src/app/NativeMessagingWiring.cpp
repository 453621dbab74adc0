/*
 * Builds the native messaging service, lends it to the extension engine and ties it to the
 * browser's message answerer, then undoes both links on destruction.
 */
#include "app/NativeMessagingWiring.h"

#include "core/Clock.h"
#include "extensions/NativeMessagingService.h"
#include "extensions/engine/ExtensionEngine.h"

namespace tolva {

NativeMessagingWiring::NativeMessagingWiring(ExtensionEngine& engine, BrowserMessages* browser, Clock& clock)
    : engine_(engine),
      service_(std::make_unique<NativeMessagingService>(NativeHostManifests(NativeHostManifests::defaultFolders()),
                                                        clock)) {
  service_->useBrowser(browser);
  engine_.setNativeMessaging(service_.get());
}

NativeMessagingWiring::~NativeMessagingWiring() {
  // The engine was lent a bare pointer, so it is taken back before service_ goes with the members.
  engine_.setNativeMessaging(nullptr);
  service_->useBrowser(nullptr);
}

}  // namespace tolva
