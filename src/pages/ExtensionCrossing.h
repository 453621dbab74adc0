#pragma once
#include <optional>
#include <string>

namespace tolva {

class Tab;

// Decides when a tab's navigation leaves the configuration its page was made with: a page's configuration
// is fixed for life, so going between web pages and an extension's pages (or between two extensions) needs
// a new tab in the old one's place. The extension layer implements it; Tab::go asks it before loading.
class ExtensionCrossing {
 public:
  virtual ~ExtensionCrossing() = default;
  // Which extension owns a URL; none for web pages.
  virtual std::optional<std::string> extensionOf(const std::string& url) const = 0;
  // Takes over a navigation that crosses: rebuilds the tab on the target's configuration, in place.
  virtual void cross(Tab& tab, const std::string& url) = 0;
};

}  // namespace tolva
