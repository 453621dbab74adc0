#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class ExtensionContext;

// chrome.management: the calling extension's own record, every installed extension's for one that asked
// for "management" (none can switch an extension off or uninstall one), and chrome.i18n.detectLanguage.
class ManagementCalls : public BrowserCallGroup {
 public:
  static constexpr const char* inSettings = "Extensions are turned on and off in Settings \u203a Extensions";

  // `detect` answers Chrome's detectLanguage for a text.
  explicit ManagementCalls(std::function<nlohmann::json(const std::string&)> detect) : detect_(std::move(detect)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The extension's own record as chrome.management gives it.
  static nlohmann::json record(const std::string& id, const ExtensionContext& context);

 private:
  std::function<nlohmann::json(const std::string&)> detect_;
};

}  // namespace tolva
