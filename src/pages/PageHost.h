#pragma once
#include <string>

namespace tolva {

class PageView;
class Tab;

// What the page builder asks the program about the pages it builds. The composition root answers it.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // Whether a tab is the one on screen: a shown tab reloads at once when its web process ends, any other
  // tab is marked stale and reloads when shown (Tab::revisit).
  virtual bool isShown(const Tab& tab) const = 0;
  // A page asks for a new window: the popup's page view (made with PageView::related on the opener), or
  // nullptr to refuse.
  virtual PageView* openWindow(Tab& opener, PageView& openerPage, const std::string& url) = 0;
};

}  // namespace tolva
