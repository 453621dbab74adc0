#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class Browser;
class Tab;

// tabs.describe, tabs.discard, tabs.move and tabs.activate: the members the engine's tabs leave out,
// each addressing a tab by its position among the tabs extensions see (the current space's, in strip
// order, the same list the engine numbers its tabs by).
class TabPositionCalls : public BrowserCallGroup {
 public:
  static constexpr const char* noTab = "No tab there";
  using OpenTabs = std::function<std::vector<std::shared_ptr<Tab>>()>;
  using SleepTab = std::function<void(Tab&)>;

  // `sleep` puts a tab to sleep unless the browser's own rules keep it awake.
  TabPositionCalls(OpenTabs openTabs, SleepTab sleep) : openTabs_(std::move(openTabs)), sleep_(std::move(sleep)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // One {"url", "title"} per position, null for a position outside the list.
  static nlohmann::json describe(const std::vector<std::shared_ptr<Tab>>& tabs, const nlohmann::json& positions);

 private:
  OpenTabs openTabs_;
  SleepTab sleep_;
};

}  // namespace tolva
