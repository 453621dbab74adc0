#pragma once
#include <optional>
#include <string>

namespace tolva {

class Tab;

// The page New Tab opens on when it is not a blank tab: an extension's own page, once the person agreed.
class NewTabPage {
 public:
  virtual ~NewTabPage() = default;
  // The page a new tab opens on; none: a blank tab.
  virtual std::optional<std::string> url() const = 0;
  // Asks whether the page may replace this blank tab, just opened or brought forward; answered later.
  virtual void ask(Tab& blank) = 0;
};

}  // namespace tolva
