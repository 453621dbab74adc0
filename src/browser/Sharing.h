#pragma once
#include <optional>
#include <string>

#include "core/Published.h"

namespace tolva {

class Browser;

// Sharing the current page's address: the share popover offers it to copy or to send by email.
class Sharing {
 public:
  explicit Sharing(Browser& browser);
  Sharing(const Sharing&) = delete;
  Sharing& operator=(const Sharing&) = delete;

  // The share popover offers the current address; none while it is closed.
  Published<std::optional<std::string>> url;
  void share();
  void copyLink();
  void emailLink();
  // "mailto:" with the address (and the page title as subject), every reserved character percent-encoded.
  static std::string mailtoFor(const std::string& url, const std::string& title);

 private:
  Browser& browser_;
};

}  // namespace tolva
