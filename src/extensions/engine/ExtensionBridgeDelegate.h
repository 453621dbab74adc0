#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

// What the bridge asks the browser about the views it serves.
class ExtensionBridgeDelegate {
 public:
  virtual ~ExtensionBridgeDelegate() = default;
  // The tab that shows a view, as tabs.Tab describes it (at least {"id"}); none for views outside tabs
  // (background pages, popups).
  virtual std::optional<nlohmann::json> tabOf(WebKitWebView* view) = 0;
  // The page view of a tab the extension may see (tabs.sendMessage, tabs.connect); nullptr when there is
  // none.
  virtual WebKitWebView* viewOfTab(int, const std::string&) { return nullptr; }
};

}  // namespace tolva
