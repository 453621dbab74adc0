#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

// Events on their way to an extension's contexts. While an extension's background is still loading its
// events wait (its listeners are not registered yet), so an alarm overdue at start or onInstalled is not
// lost; they go out in order once the background has loaded.
class ExtensionEventGate : public ExtensionEvents {
 public:
  explicit ExtensionEventGate(ExtensionEvents& to) : to_(to) {}

  void hold(const std::string& extensionId) { held_[extensionId]; }
  // Sends what waited; later events go straight through.
  void release(const std::string& extensionId);
  // The extension went: what waited is dropped.
  void drop(const std::string& extensionId) { held_.erase(extensionId); }
  bool holding(const std::string& extensionId) const { return held_.count(extensionId) > 0; }

  void dispatch(const std::string& extensionId, const std::string& event, const nlohmann::json& args) override;
  void dispatchToPages(const std::string& extensionId, const std::string& event, const nlohmann::json& args) override;

 private:
  struct Waiting {
    std::string event;
    nlohmann::json args;
    bool pagesOnly;
  };
  ExtensionEvents& to_;
  std::map<std::string, std::vector<Waiting>> held_;
};

}  // namespace tolva
