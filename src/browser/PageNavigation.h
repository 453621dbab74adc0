#pragma once
#include <string>

#include <sigc++/trackable.h>

#include "core/NavigationPolicy.h"

namespace tolva {

class Browser;
class Tab;

// What the browser decides for its pages' navigations and load events: where a link opens (this tab, a
// new one, a peek, another application), what a committed or failed load means for the tab, and a page
// that closes itself.
class PageNavigation : public sigc::trackable {
 public:
  explicit PageNavigation(Browser& browser);
  PageNavigation(const PageNavigation&) = delete;
  PageNavigation& operator=(const PageNavigation&) = delete;

  NavigationPolicy::Decision decidePolicy(Tab* tab, NavigationPolicy::Action action);
  // The tab's top document is heading for the address: true when an extension's sign-in flow took it.
  bool mainFrameHeading(Tab& tab, const std::string& url);
  void didCommit(Tab& tab);
  void didFail(Tab* tab, const std::string& domain, int code, const std::string& pageUrl);
  void pageDidClose(Tab& tab);

 private:
  Browser& browser_;
};

}  // namespace tolva
