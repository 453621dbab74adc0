#pragma once
#include <functional>
#include <string>

#include "browser/Browser.h"
#include "pages/PageDelegate.h"
#include "pages/PageHost.h"
#include "pages/Tab.h"

namespace tolva::test {

// The page host the program's composition root is, for tests that build real pages: the browser's
// current tab is the shown one, and a page's new window goes to the page delegate as in the program.
// `opening`, when set, answers new windows instead (a test that makes its own popup tabs).
class BrowserPageHost : public PageHost {
 public:
  Browser* browser = nullptr;
  PageDelegate delegate;  // the case's own, as the program's composition root owns one
  std::function<PageView*(Tab& opener, PageView& openerPage, const std::string& url)> opening;

  bool isShown(const Tab& tab) const override {
    return browser && browser->tabList.activeID() && *browser->tabList.activeID() == tab.id();
  }
  PageView* openWindow(Tab& opener, PageView& openerPage, const std::string& url) override {
    if (opening) return opening(opener, openerPage, url);
    return delegate.openWindow(opener, openerPage, url);
  }
};

}  // namespace tolva::test
