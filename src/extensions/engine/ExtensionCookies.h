#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "extensions/engine/ExtensionCall.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _SoupCookie SoupCookie;

namespace tolva {

class ExtensionContext;
class ExtensionContexts;

// chrome.cookies over the browser's cookie store (one store, "0"): get, getAll, set, remove,
// getAllCookieStores, and onChanged. The store says only that something changed, so each change is
// found by comparing the cookies with the last look at them. An extension sees and touches only the
// cookies of hosts it may access.
class ExtensionCookies : public ExtensionApi {
 public:
  ExtensionCookies(ExtensionContexts& contexts, ExtensionEvents& events, WebKitNetworkSession* session);
  ~ExtensionCookies() override;

  bool answers(const std::string& space) const override { return space == "cookies"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // A cookie as extensions see it.
  static nlohmann::json describe(SoupCookie* cookie);
  // Whether the extension may see the cookie: it has access to an address the cookie is sent to.
  static bool visibleTo(const ExtensionContext& context, const nlohmann::json& cookie);
  // getAll's filter (url, domain, name, path, secure, session) against one cookie.
  static bool matches(const nlohmann::json& cookie, const nlohmann::json& details);
  // What changed between two looks at the store, as onChanged's details, in order.
  static std::vector<nlohmann::json> differences(const std::map<std::string, nlohmann::json>& before,
                                                 const std::map<std::string, nlohmann::json>& after);

 private:
  void look();
  void withCookies(const std::optional<std::string>& url, std::function<void(std::vector<nlohmann::json>)> done);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  WebKitNetworkSession* session_;
  std::map<std::string, nlohmann::json> snapshot_;  // by name, domain and path
  bool looking_ = false, lookAgain_ = false;
  unsigned long changedHandler_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
