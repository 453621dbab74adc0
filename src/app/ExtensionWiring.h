#pragma once
#include <memory>

#include "extensions/engine/ExtensionContextsDelegate.h"

namespace tolva {

class ExtensionEngine;

// The program's extension engine, made before the first web view (the extension scheme and the
// extensions' folder in the web processes' sandbox must be in place before one starts). Nothing is
// loaded at start. Until the browser answers for extensions, every request they make of it (new tabs,
// windows, permission prompts, popups, native messages) is declined.
class ExtensionWiring : public ExtensionContextsDelegate {
 public:
  ExtensionWiring();
  ~ExtensionWiring() override;
  ExtensionWiring(const ExtensionWiring&) = delete;
  ExtensionWiring& operator=(const ExtensionWiring&) = delete;

  ExtensionEngine& engine() { return *engine_; }
  // Opens tabs and windows for extensions once the browser is there; unset: none open.
  std::function<ExtensionTab*(const ExtensionTabRequest&)> tabOpener;
  std::function<ExtensionWindow*(const ExtensionWindowRequest&)> windowOpener;

 private:
  void openNewTab(const ExtensionTabRequest& request, ExtensionContext& context,
                  std::function<void(ExtensionTab* tab)> done) override;
  void openNewWindow(const ExtensionWindowRequest& request, ExtensionContext& context,
                     std::function<void(ExtensionWindow* window)> done) override;
  void openOptionsPage(ExtensionContext& context, std::function<void()> done) override;
  void promptForPermissions(const std::set<std::string>& permissions, std::optional<int> tabId,
                            ExtensionContext& context, std::function<void(PermissionAnswer)> done) override;
  void promptForPermissionToAccessURLs(const std::set<std::string>& urls, std::optional<int> tabId,
                                       ExtensionContext& context, std::function<void(PermissionAnswer)> done) override;
  void promptForMatchPatterns(const std::set<std::string>& patterns, std::optional<int> tabId,
                              ExtensionContext& context, std::function<void(PermissionAnswer)> done) override;
  void didUpdateAction(ExtensionContext& context) override;
  void presentPopup(ExtensionContext& context, const std::string& url, std::function<void()> done) override;
  void sendNativeMessage(const nlohmann::json& message, const std::string& application, ExtensionContext& context,
                         std::function<void(nlohmann::json reply, std::string error)> done) override;

  std::unique_ptr<ExtensionEngine> engine_;
};

}  // namespace tolva
