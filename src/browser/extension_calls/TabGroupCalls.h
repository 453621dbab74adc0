#pragma once
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

// chrome.tabGroups: the browser has no tab groups, so a query finds none and every other member is refused.
class TabGroupCalls : public BrowserCallGroup {
 public:
  static constexpr const char* noTabGroups = "Tolva has no tab groups";
  void call(const BrowserCall& call, ExtensionReply reply) override;
  // One member by its api name; the same answers `call` gives.
  static void answer(const std::string& api, ExtensionReply reply);
};

}  // namespace tolva
