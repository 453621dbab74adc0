#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

// Events and messages on their way to an extension's contexts. While an extension's background is still
// loading they wait (its listeners are not registered yet), so an alarm overdue at start, onInstalled or a
// message sent right after the install is not lost; they go out in order once the background has loaded.
class ExtensionEventGate : public ExtensionEvents {
 public:
  explicit ExtensionEventGate(ExtensionEvents& to) : to_(to) {}

  void hold(const std::string& extensionId) { held_[extensionId]; }
  // Sends what waited; later events go straight through.
  void release(const std::string& extensionId);
  // The extension went: what waited is dropped, and the messages that waited hear so.
  void drop(const std::string& extensionId);
  // Runs `go` now, or once the background has loaded; `dropped` instead when the extension goes first.
  void after(const std::string& extensionId, std::function<void()> go, std::function<void()> dropped);
  bool holding(const std::string& extensionId) const { return held_.count(extensionId) > 0; }

  void dispatch(const std::string& extensionId, const std::string& event, const nlohmann::json& args) override;
  void dispatchToPages(const std::string& extensionId, const std::string& event, const nlohmann::json& args) override;

 private:
  struct Waiting {
    std::string event;
    nlohmann::json args;
    bool pagesOnly = false;
    std::function<void()> go, dropped;  // a message instead of an event
  };
  ExtensionEvents& to_;
  std::map<std::string, std::vector<Waiting>> held_;
};

}  // namespace tolva
