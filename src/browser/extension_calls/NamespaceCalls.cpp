/*
 * Routes a call by the text before its first dot, so "tabs.x" goes to the class added as "tabs";
 * an unknown namespace is answered as unavailable.
 */
#include "browser/extension_calls/NamespaceCalls.h"

#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"

namespace tolva {

void NamespaceCalls::call(const BrowserCall& call, ExtensionReply reply) {
  const auto found = spaces_.find(call.api.substr(0, call.api.find('.')));
  if (found == spaces_.end()) return reply(nullptr, BrowserCallDispatcher::unavailable(call.api));
  found->second->call(call, std::move(reply));
}

}  // namespace tolva
