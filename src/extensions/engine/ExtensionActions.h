#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>

#include "extensions/engine/ExtensionActionState.h"
#include "extensions/engine/ExtensionActiveTabs.h"
#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContexts;
class ExtensionTabIds;

// chrome.action, browserAction and pageAction over one ExtensionActionState per extension that declares a
// button. Changes reach the toolbar through the delegate's didUpdateAction; press() is what the toolbar
// (or a command) calls when the user presses the button.
class ExtensionActions : public ExtensionApi {
 public:
  ExtensionActions(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionActiveTabs& activeTabs);
  ~ExtensionActions() override;

  bool answers(const std::string& space) const override;
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // Tab ids are checked against it when given; without it any tab id is taken.
  void setTabIds(ExtensionTabIds* tabs) { tabs_ = tabs; }
  // The extension's button; nullptr when it declares none or is not loaded.
  ExtensionActionState* state(const std::string& extensionId);
  // The user pressed the button in a tab (tab: as tabs.Tab describes it, with "id" and "url"): it grants
  // activeTab and opens the popup, or fires onClicked when there is none. False when the button is
  // disabled there.
  bool press(const std::string& extensionId, const nlohmann::json& tab);
  // The tab closed.
  void forgetTab(int tabId);
  ExtensionActiveTabs& activeTabs() { return activeTabs_; }

 private:
  std::string run(const ExtensionCall& call, const std::filesystem::path& folder, ExtensionActionState& state,
                  nlohmann::json& result);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionActiveTabs& activeTabs_;
  ExtensionTabIds* tabs_ = nullptr;
  std::map<std::string, std::unique_ptr<ExtensionActionState>> states_;
  sigc::connection loaded_, unloaded_;
};

}  // namespace tolva
