#pragma once
#include <functional>
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class NotificationCenter;

// chrome.notifications: create posts a desktop notification with the extension's title and message
// under its name, clear takes it away; nothing else of the options is shown, no event comes back, update
// changes nothing and says so.
class NotificationCalls : public BrowserCallGroup {
 public:
  // `newId` makes the id of a notification the extension did not name (an upper-case UUID).
  explicit NotificationCalls(NotificationCenter& center, std::function<std::string()> newId = randomId)
      : center_(center), newId_(std::move(newId)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  static std::string randomId();

 private:
  NotificationCenter& center_;
  std::function<std::string()> newId_;
};

}  // namespace tolva
