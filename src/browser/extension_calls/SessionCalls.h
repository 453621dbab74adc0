#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "browser/TabListModel.h"

namespace tolva {

class Browser;
class Clock;
class History;

// chrome.sessions and chrome.topSites from the browser's recently closed tabs and its history, and
// chrome.readingList, which the browser does not have: its query answers nothing and its changes are
// refused. A closed tab is named by its record's id, never by its position in the list.
class SessionCalls : public BrowserCallGroup {
 public:
  static constexpr const char* nothingToRestore = "Nothing to restore";
  static constexpr const char* noReadingList = "Tolva has no reading list";
  static constexpr std::size_t topSiteLimit = 10;

  explicit SessionCalls(Clock& clock) : clock_(clock) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;
  // One member against a browser; the same answers `call` gives.
  void answer(Browser& browser, const std::string& api, const nlohmann::json& args, ExtensionReply reply) const;

  // One closed tab as Chrome's session entry, stamped with the time of the call.
  static nlohmann::json sessionEntry(const TabListModel::ClosedTab& closed, std::int64_t now);
  // The sites with the most history entries, most first, each shown by its newest entry; at most ten.
  static nlohmann::json topSites(const History& history);

 private:
  Clock& clock_;
};

}  // namespace tolva
