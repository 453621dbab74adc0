/*
 * Turns an extension's wish to keep the computer awake into a hold of the power keeper, remembered
 * by its cookie under the extension id. A release call and the `stopped` signal both end in the
 * same method, which gives the cookie back.
 */
#include "browser/extension_calls/PowerCalls.h"

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"
#include "core/InterfaceLanguage.h"

namespace tolva {

PowerCalls::PowerCalls(PowerKeeper& keeper, sigc::signal<void(const std::string&)>& stopped) : keeper_(keeper) {
  stopped_ = stopped.connect([this](const std::string& id) { forget(id); });
}

PowerCalls::~PowerCalls() {
  // Disconnected first, so no stop signal can reach the object while its remaining holds are
  // released.
  stopped_.disconnect();
  for (const auto& [id, cookie] : holds_) keeper_.release(cookie);
}

void PowerCalls::forget(const std::string& extensionId) {
  const auto found = holds_.find(extensionId);
  if (found == holds_.end()) return;
  // The cookie is copied out because erasing ends the iterator's use.
  const unsigned cookie = found->second;
  holds_.erase(found);
  keeper_.release(cookie);
}

void PowerCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api == "power.requestKeepAwake") {
    // Any other argument, or none, asks for the system level.
    const bool display = call.first().is_string() && call.first().get<std::string>() == "display";
    // The old hold goes first; when the new one is refused the extension holds none, never a cookie
    // that was given back already.
    forget(call.extensionId);
    if (const unsigned cookie = keeper_.hold(display ? PowerKeeper::Level::display : PowerKeeper::Level::system,
                                             tr("An extension in Tolva")))
      holds_[call.extensionId] = cookie;
  } else if (call.api == "power.releaseKeepAwake") {
    forget(call.extensionId);
  } else if (call.api == "power.reportActivity") {
    keeper_.reportActivity();
  } else {
    return reply(nullptr, BrowserCallDispatcher::unavailable(call.api));
  }
  reply(nullptr, std::nullopt);
}

}  // namespace tolva
