/*
 * Queues what is sent to an extension while its id has an entry in held_, and passes it on
 * directly otherwise. An entry with an empty list already counts as holding. Events and messages
 * share one queue, so release() keeps their order, while drop() discards events silently and calls
 * back only for messages.
 */
#include "extensions/engine/ExtensionEventGate.h"

namespace tolva {

void ExtensionEventGate::release(const std::string& extensionId) {
  auto it = held_.find(extensionId);
  if (it == held_.end()) return;
  // The list leaves the map before anything is sent. A callback that dispatches again therefore
  // goes straight through, and one that calls hold() starts a new list without touching this loop.
  auto waiting = std::move(it->second);
  held_.erase(it);
  for (const auto& event : waiting) {
    if (event.go)
      event.go();
    else if (event.pagesOnly)
      to_.dispatchToPages(extensionId, event.event, event.args);
    else
      to_.dispatch(extensionId, event.event, event.args);
  }
}

void ExtensionEventGate::drop(const std::string& extensionId) {
  auto it = held_.find(extensionId);
  if (it == held_.end()) return;
  auto waiting = std::move(it->second);
  held_.erase(it);
  for (const auto& event : waiting)
    if (event.dropped) event.dropped();
}

void ExtensionEventGate::after(const std::string& extensionId, std::function<void()> go,
                               std::function<void()> dropped) {
  if (auto it = held_.find(extensionId); it != held_.end())
    it->second.push_back({{}, nullptr, false, std::move(go), std::move(dropped)});
  else
    go();
}

void ExtensionEventGate::dispatch(const std::string& extensionId, const std::string& event, const nlohmann::json& args) {
  if (auto it = held_.find(extensionId); it != held_.end())
    it->second.push_back({event, args, false});
  else
    to_.dispatch(extensionId, event, args);
}

void ExtensionEventGate::dispatchToPages(const std::string& extensionId, const std::string& event,
                                         const nlohmann::json& args) {
  if (auto it = held_.find(extensionId); it != held_.end())
    it->second.push_back({event, args, true});
  else
    to_.dispatchToPages(extensionId, event, args);
}

}  // namespace tolva
