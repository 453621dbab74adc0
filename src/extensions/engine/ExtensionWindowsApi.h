#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;
class ExtensionTabRegistry;
class ExtensionWindow;

// chrome.windows over the windows the browser reported to the registry. Private windows exist only for
// extensions allowed in them; a window whose position the display does not give (Wayland) has no left
// and top.
class ExtensionWindowsApi : public ExtensionApi {
 public:
  ExtensionWindowsApi(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionTabRegistry& registry);
  ~ExtensionWindowsApi() override;

  bool answers(const std::string& space) const override { return space == "windows"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

 private:
  bool sees(const ExtensionContext& context, ExtensionWindow& window) const;
  // windows.Window for the extension, with its tabs when populate is asked for.
  nlohmann::json describe(const ExtensionContext& context, ExtensionWindow& window, bool populate);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionTabRegistry& registry_;
  std::vector<sigc::connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
