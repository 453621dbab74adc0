/*
 * Answers from the api name alone: call drops the arguments and the context, and the static answer
 * keeps no state, so a name gets the same reply every time.
 */
#include "browser/extension_calls/IdentityCalls.h"

namespace tolva {

void IdentityCalls::call(const BrowserCall& call, ExtensionReply reply) { answer(call.api, std::move(reply)); }

void IdentityCalls::answer(const std::string& api, ExtensionReply reply) {
  if (api == "identity.getProfileUserInfo") return reply({{"email", ""}, {"id", ""}}, std::nullopt);
  if (api == "identity.removeCachedAuthToken" || api == "identity.clearAllCachedAuthTokens")
    return reply(nullptr, std::nullopt);
  if (api == "identity.getAuthToken") return reply(nullptr, std::string(noAccount));
  reply(nullptr, api + " isn't available in Tolva");
}

}  // namespace tolva
