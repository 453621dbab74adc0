#pragma once
#include <string>

namespace tolva {

// Where the browser posts desktop notifications for extensions. A notification with the id of one still
// shown replaces it.
class NotificationCenter {
 public:
  struct Notice {
    std::string id;  // unique in the browser: the extension's id, a full stop, the extension's own id
    std::string title;
    std::string subtitle;  // who it is from
    std::string body;
  };

  virtual ~NotificationCenter() = default;
  virtual void post(const Notice& notice) = 0;
  // Takes a shown notification away; nothing happens for one that is not shown.
  virtual void withdraw(const std::string& id) = 0;
};

}  // namespace tolva
