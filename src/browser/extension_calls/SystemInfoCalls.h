#pragma once
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "browser/ScreenFacts.h"
#include "platform/MachineFacts.h"

namespace tolva {

// chrome.system.cpu, .memory, .storage and .display: getInfo of each, read from the machine and its
// screens at the time of the call. Per-processor usage, features, temperatures and storage units are
// not reported (empty lists).
class SystemInfoCalls : public BrowserCallGroup {
 public:
  using Machine = std::function<MachineFacts()>;
  using Screens = std::function<std::vector<ScreenFacts>()>;

  // The screens come primary first.
  SystemInfoCalls(Machine machine, Screens screens) : machine_(std::move(machine)), screens_(std::move(screens)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  static nlohmann::json cpuInfo(const MachineFacts& facts);
  static nlohmann::json memoryInfo(const MachineFacts& facts);
  static nlohmann::json displayInfo(const std::vector<ScreenFacts>& screens);

 private:
  Machine machine_;
  Screens screens_;
};

}  // namespace tolva
