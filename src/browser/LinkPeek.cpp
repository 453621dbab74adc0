#include "browser/LinkPeek.h"

#include <sigc++/adaptors/track_obj.h>

#include "browser/Browser.h"
#include "core/NavigationPolicy.h"
#include "pages/Tab.h"

namespace tolva {

LinkPeek::LinkPeek(Browser& browser) : browser_(browser), shown_(browser.peekTab()) {
  browser_.peekTab.changed.connect(sigc::track_obj(
      [this](const std::shared_ptr<Tab>& now) {
        auto before = std::move(shown_);
        shown_ = now;
        // Gone from the peek and not kept as a tab: its page goes with it.
        if (before && before != now && browser_.tabList.indexOf(*before) < 0 && before->built()) before->dispose();
      },
      *this));
}

bool LinkPeek::open(Browser& browser, const std::string& url, Tab* from) {
  // Only web pages are peeked at: a peek is a page the user has not chosen to open yet.
  if (!NavigationPolicy::isWebScheme(NavigationPolicy::schemeOf(url))) return false;
  auto tab = browser.makeTab(from && from->isPrivate() ? Privacy::isPrivate : Privacy::normal, Purpose::browsing);
  browser.watch(*tab);
  tab->go(url);
  browser.peekTab.set(tab);
  return true;
}

void LinkPeek::close(Browser& browser) {
  if (browser.peekTab()) browser.peekTab.set(nullptr);
}

void LinkPeek::promote(Browser& browser) {
  auto tab = browser.peekTab();
  if (!tab) return;
  int at = browser.tabList.insertionIndex();
  browser.adopt(tab, at);  // in the list first, so leaving the peek does not dispose of it
  browser.peekTab.set(nullptr);
  browser.tabList.select(*tab);
}

}  // namespace tolva
