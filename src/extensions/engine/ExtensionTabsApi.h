#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;
class ExtensionTab;
class ExtensionTabRegistry;
class ExtensionWindow;

// chrome.tabs over the tabs the browser reported to the registry. A tab's url, title and favIconUrl reach
// an extension only with the "tabs" permission or access to the tab's address; private tabs exist only
// for extensions allowed in private windows. New tabs and navigations refuse javascript: addresses, and
// file: ones unless the user let the extension read files. The registry's notes become the events.
class ExtensionTabsApi : public ExtensionApi {
 public:
  ExtensionTabsApi(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionTabRegistry& registry);
  ~ExtensionTabsApi() override;

  bool answers(const std::string& space) const override { return space == "tabs"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // Whether the extension may know of the tab at all (private tabs), and read its address and title.
  static bool sees(const ExtensionContext& context, ExtensionTab& tab);
  static bool reads(const ExtensionContext& context, ExtensionTab& tab);
  // tabs.Tab as this extension may see it.
  static nlohmann::json describeFor(const ExtensionContext& context, ExtensionTab& tab, ExtensionTabRegistry& registry);
  // Why the extension may not send a tab to the address; empty when it may.
  static std::string refusal(const ExtensionContext& context, const std::string& url);
  // The window a call means by "current": the sender's tab's window, else the last focused one.
  static ExtensionWindow* currentWindow(const ExtensionCall& call, ExtensionTabRegistry& registry);

 private:
  using Tabs = std::vector<ExtensionTab*>;
  void query(ExtensionContext& context, const ExtensionCall& call, const nlohmann::json& info, ExtensionReply reply);
  void create(std::shared_ptr<ExtensionContext> context, const nlohmann::json& properties, ExtensionReply reply);
  void update(std::shared_ptr<ExtensionContext> context, ExtensionTab& tab, const nlohmann::json& properties,
              ExtensionReply reply);
  void move(ExtensionContext& context, const ExtensionCall& call, ExtensionReply reply);
  // The tab a call names by its first argument, or the sender's (then the active) tab when it names none.
  ExtensionTab* target(ExtensionContext& context, const ExtensionCall& call, std::size_t at, std::string& error);
  ExtensionTab* visible(ExtensionContext& context, int tabId);
  // Sends to every loaded extension that sees the tab; `make` builds the arguments for one extension
  // (none: nothing for it).
  void announce(ExtensionTab* tab, const std::string& event,
                const std::function<std::optional<nlohmann::json>(const ExtensionContext&)>& make);
  void changed(ExtensionTab& tab, unsigned changes);
  // Done once every tab of a list has finished its action.
  static std::function<void()> afterAll(std::size_t count, std::function<void()> done);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionTabRegistry& registry_;
  std::map<int, double> zooms_;  // the zoom last told, for onZoomChange's old factor
  std::vector<sigc::connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
