#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/extension_models/NotificationCenter.h"

namespace tolva {

// Notifications sent through the running application to the desktop's notification service. Test runs
// also keep what was handed over, for the automation to read; the desktop's own showing is not seen.
class ApplicationNotifications : public NotificationCenter {
 public:
  explicit ApplicationNotifications(bool keepRecord) : keepRecord_(keepRecord) {}

  void post(const Notice& notice) override;
  void withdraw(const std::string& id) override;

  // Test runs: the notifications handed to the desktop and not withdrawn, oldest first, each
  // {"id", "title", "subtitle", "body"}; always empty otherwise.
  nlohmann::json posted() const;

 private:
  bool keepRecord_;
  std::vector<Notice> posted_;
};

}  // namespace tolva
