#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "extensions/engine/ExtensionTabRequest.h"
#include "extensions/engine/ExtensionWindowRequest.h"
#include "extensions/engine/PermissionAnswer.h"

namespace tolva {

class ExtensionContext;
class ExtensionTab;
class ExtensionWindow;

// What the engine asks of the browser on an extension's behalf. The browser implements it and hands it
// to the engine; every answer may come later, through the callback, and each callback is called once.
class ExtensionContextsDelegate {
 public:
  virtual ~ExtensionContextsDelegate() = default;

  // The new tab, or nullptr when no tab could be opened.
  virtual void openNewTab(const ExtensionTabRequest& request, ExtensionContext& context,
                          std::function<void(ExtensionTab* tab)> done) = 0;
  // The window that shows the new tabs (with one browser window, the same window), or nullptr.
  virtual void openNewWindow(const ExtensionWindowRequest& request, ExtensionContext& context,
                             std::function<void(ExtensionWindow* window)> done) = 0;
  virtual void openOptionsPage(ExtensionContext& context, std::function<void()> done) = 0;

  // Questions to the user. Permissions are API names; URLs and patterns are texts. tabId is the tab the
  // request came from, when there is one.
  virtual void promptForPermissions(const std::set<std::string>& permissions, std::optional<int> tabId,
                                    ExtensionContext& context, std::function<void(PermissionAnswer)> done) = 0;
  virtual void promptForPermissionToAccessURLs(const std::set<std::string>& urls, std::optional<int> tabId,
                                               ExtensionContext& context, std::function<void(PermissionAnswer)> done) = 0;
  virtual void promptForMatchPatterns(const std::set<std::string>& patterns, std::optional<int> tabId,
                                      ExtensionContext& context, std::function<void(PermissionAnswer)> done) = 0;

  // The extension's action changed (title, icon, badge, popup): the toolbar reads it again.
  virtual void didUpdateAction(ExtensionContext& context) = 0;
  // Show the action's popup page.
  virtual void presentPopup(ExtensionContext& context, const std::string& url, std::function<void()> done) = 0;

  // The extension asked to be reloaded (runtime.reload). The owner that keeps the running contexts reloads
  // it and answers true; false leaves it to the engine.
  virtual bool reloadExtension(const std::string& contextId) { return false; }

  // A one-shot message to a native application; the reply, or an error text.
  virtual void sendNativeMessage(const nlohmann::json& message, const std::string& application, ExtensionContext& context,
                                 std::function<void(nlohmann::json reply, std::string error)> done) = 0;
};

}  // namespace tolva
