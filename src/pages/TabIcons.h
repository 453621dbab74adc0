#pragma once
#include <string>

#include "pages/Tab.h"

namespace tolva {

// Where tabs find their site icons. The composition root hands one to the browser, which gives it to
// every tab it makes; a tab without one shows no icon.
class TabIcons {
 public:
  virtual ~TabIcons() = default;
  // The image for a key (a lower-case host, "@dark" appended for the dark variant); empty when none.
  virtual Tab::Icon icon(const std::string& key) const = 0;
  // Whether the dark appearance is in use.
  virtual bool dark() const = 0;
};

}  // namespace tolva
