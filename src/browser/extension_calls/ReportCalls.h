#pragma once
#include <functional>
#include <string>
#include <vector>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class ActionPopups;

// debug.error and action.popup: an error the shim saw in an extension's pages or worker goes to the
// extension's error list; a popup the extension set for its action is kept for the toolbar's press.
class ReportCalls : public BrowserCallGroup {
 public:
  // `openTabs`: the ids of the tabs extensions may see, in the order their indices count.
  ReportCalls(ActionPopups& popups, std::function<std::vector<std::string>()> openTabs)
      : popups_(popups), openTabs_(std::move(openTabs)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

 private:
  ActionPopups& popups_;
  std::function<std::vector<std::string>()> openTabs_;
};

}  // namespace tolva
