#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "places/History.h"

namespace tolva {

class Clock;

// chrome.history on the browser's history store. The store keeps one record per address (a count and the
// last visit), and the extension sees exactly that: one item per address, its key as the id. Times cross
// as milliseconds since 1970. Deleting by address or by time also removes the records the history panel
// leaves out (a site's untitled root page), so nothing of a deleted visit lingers.
class HistoryCalls : public BrowserCallGroup {
 public:
  explicit HistoryCalls(Clock& clock) : clock_(clock) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;
  // One member against a store; the same answers `call` gives.
  void answer(History& store, const std::string& api, const nlohmann::json& args, ExtensionReply reply) const;

  static nlohmann::json historyItem(const History::Trace& trace);
  static nlohmann::json visitItem(const History::Trace& trace);

 private:
  Clock& clock_;
};

}  // namespace tolva
