#pragma once
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

// chrome.identity apart from web sign-in flows: the browser has no signed-in account, so the profile is
// empty, there are no cached tokens to drop, and a token is refused with the way that does work.
class IdentityCalls : public BrowserCallGroup {
 public:
  static constexpr const char* noAccount =
      "getAuthToken needs a Google account signed into Chrome; this extension would need launchWebAuthFlow instead";
  void call(const BrowserCall& call, ExtensionReply reply) override;
  // One member by its api name; the same answers `call` gives.
  static void answer(const std::string& api, ExtensionReply reply);
};

}  // namespace tolva
