#pragma once
#include <optional>
#include <string>

namespace tolva {

class Tab;

// What a tab's page asks to have opened in another tab: a selected text searched (the context menu names
// the engine) and a middle-clicked link. The browser implements it.
class TabOpenRequests {
 public:
  virtual ~TabOpenRequests() = default;
  // The current search engine's name for the context menu's search item; none: no item.
  virtual std::optional<std::string> searchEngineName() const = 0;
  virtual void search(Tab& from, const std::string& text) = 0;
  virtual void openInBackground(Tab& from, const std::string& url) = 0;
};

}  // namespace tolva
