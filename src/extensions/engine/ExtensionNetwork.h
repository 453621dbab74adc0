#pragma once
#include <sigc++/sigc++.h>

#include "extensions/engine/ExtensionCookies.h"
#include "extensions/engine/ExtensionRequestEvents.h"
#include "extensions/engine/ExtensionRequestRules.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tolva {

class Clock;
class ExtensionBridge;
class ExtensionContexts;
class ExtensionDatabases;
class ExtensionTabIds;

// The network side of the extension API: cookies, declarative request rules, and the request and
// navigation events. It registers its namespaces with the bridge and keeps the web processes' copy of
// the rules (and of the pages they reach) current. The engine makes it an observer of its views.
class ExtensionNetwork {
 public:
  ExtensionNetwork(ExtensionContexts& contexts, ExtensionBridge& bridge, ExtensionEvents& events,
                   ExtensionDatabases& databases, Clock& clock, WebKitNetworkSession* session);
  ~ExtensionNetwork();
  ExtensionNetwork(const ExtensionNetwork&) = delete;
  ExtensionNetwork& operator=(const ExtensionNetwork&) = delete;

  void setTabIds(ExtensionTabIds* tabs) { events_.setTabIds(tabs); }
  ExtensionHostObserver& observer() { return events_; }
  ExtensionRequestRules& rules() { return rules_; }
  ExtensionRequestEvents& events() { return events_; }
  ExtensionCookies& cookies() { return cookies_; }

 private:
  void republish();

  ExtensionContexts& contexts_;
  ExtensionBridge& bridge_;
  ExtensionRequestRules rules_;
  ExtensionRequestEvents events_;
  ExtensionCookies cookies_;
  std::vector<sigc::connection> connections_;
};

}  // namespace tolva
