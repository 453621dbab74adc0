/*
 * Ties request rules, request events and cookies to the bridge, and publishes again when something
 * the web processes hold a copy of has changed. Changed rules, changed events and changed
 * permissions all end in republish(), and the process data callback adds a "requests" entry for a
 * context.
 */
#include "extensions/engine/ExtensionNetwork.h"

#include "extensions/engine/ExtensionBridge.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"

namespace tolva {

// events_ is handed rules_, so rules_ must stay declared before it in the class.
ExtensionNetwork::ExtensionNetwork(ExtensionContexts& contexts, ExtensionBridge& bridge, ExtensionEvents& events,
                                   ExtensionDatabases& databases, Clock& clock, WebKitNetworkSession* session)
    : contexts_(contexts),
      bridge_(bridge),
      rules_(contexts, databases, events, clock),
      events_(contexts, events, rules_, clock),
      cookies_(contexts, events, session) {
  bridge_.add(rules_);
  bridge_.add(events_);
  bridge_.add(cookies_);
  connections_.push_back(rules_.changed().connect([this] { republish(); }));
  connections_.push_back(events_.changed().connect([this] { republish(); }));
  // A grant or a withdrawal changes which hosts the rules may reach.
  connections_.push_back(contexts_.loaded().connect([this](ExtensionContext& context) {
    // Permissions belong to one context, so each is subscribed to as it loads.
    connections_.push_back(context.permissionsChanged().connect([this] { republish(); }));
  }));
  bridge_.addProcessData([this](const ExtensionContext& context, nlohmann::json& entry) {
    nlohmann::json requests = rules_.forProcesses(context);
    const nlohmann::json pages = events_.forProcesses(context);
    // Both parts share one object: on an equal key the value from events_ replaces the one from
    // rules_.
    for (const auto& [key, value] : pages.items()) requests[key] = value;
    entry["requests"] = std::move(requests);
  });
}

ExtensionNetwork::~ExtensionNetwork() {
  // The slots capture this, so they are cut before the members they use are destroyed.
  for (auto& connection : connections_) connection.disconnect();
}

void ExtensionNetwork::republish() { bridge_.publish(); }

}  // namespace tolva
