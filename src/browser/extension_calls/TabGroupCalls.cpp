/*
 * Answers by api name alone: `call` passes just the name to `answer`, which reads no arguments and
 * no tabs.
 */
#include "browser/extension_calls/TabGroupCalls.h"

namespace tolva {

void TabGroupCalls::call(const BrowserCall& call, ExtensionReply reply) { answer(call.api, std::move(reply)); }

void TabGroupCalls::answer(const std::string& api, ExtensionReply reply) {
  if (api == "tabGroups.query") return reply(nlohmann::json::array(), std::nullopt);
  reply(nullptr, std::string(noTabGroups));
}

}  // namespace tolva
