#pragma once
#include <map>
#include <optional>
#include <string>

#include <sigc++/connection.h>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "core/Lifetime.h"
#include "pages/NavigationInterceptor.h"

namespace tolva {

class Browser;
class Tab;

// identity.launchWebAuthFlow in an ordinary tab: the authorization address opens in a new, selected tab;
// when that tab's top document (or that of a tab it opened) heads for the extension's redirect address
// (https://<id>.<redirect domain>/...), the load stops, the tabs close and the extension gets the address.
// A flow ends declined when its tab leaves the tab list, when the same extension starts another, and when
// the extension stops (disabled, removed or reloaded). Frames inside a page never finish a flow.
class WebAuthFlows : public BrowserCallGroup, public NavigationInterceptor {
 public:
  static constexpr const char* defaultRedirectDomain = "chromiumapp.org";
  static constexpr const char* declined = "The user did not approve access.";
  static constexpr const char* noUrl = "No authorization url";

  // The domain must be the one the shim's identity.getRedirectURL builds addresses under.
  explicit WebAuthFlows(std::string redirectDomain = defaultRedirectDomain) : domain_(std::move(redirectDomain)) {}
  ~WebAuthFlows() override;
  WebAuthFlows(const WebAuthFlows&) = delete;
  WebAuthFlows& operator=(const WebAuthFlows&) = delete;

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // Opens the flow's tab in the browser; an earlier flow of the extension ends declined (its tab stays).
  void start(Browser& browser, const std::string& extensionId, const std::string& url, ExtensionReply reply);
  // The tab's top document heads for the address: true when a waiting flow took it (its call answered, the
  // tabs about to close), and the address must not load.
  bool intercept(Tab& tab, const std::string& url) override;
  // The extension stopped: its waiting flow ends declined.
  void end(const std::string& extensionId);
  // The browser goes: every waiting flow ends declined.
  void detach();

  bool waiting(const std::string& extensionId) const { return pending_.count(extensionId) > 0; }
  // The tab of the extension's waiting flow; none when nothing waits.
  std::optional<std::string> tabOf(const std::string& extensionId) const;

  // The extension id a redirect address names: https only, the host (case aside) one label in front of the
  // domain; none for any other address.
  static std::optional<std::string> redirectOwner(const std::string& url, const std::string& domain);
  // The details' "url" when it is an http or https address; none otherwise.
  static std::optional<std::string> authorizationUrl(const nlohmann::json& details);

 private:
  struct Flow {
    std::string tab;
    ExtensionReply finish;
  };
  void watch(Browser& browser);
  void tabsChanged();

  std::string domain_;
  std::map<std::string, Flow> pending_;
  Browser* browser_ = nullptr;
  sigc::connection tabsWatch_;
  Lifetime lifetime_;
};

}  // namespace tolva
