#include "browser/Browser.h"

#include "core/NavigationPolicy.h"
#include "pages/Tab.h"

namespace tolva {

bool Browser::peek(const std::string& url, Tab* from) {
  // Only web pages are peeked at: a peek is a page the user has not chosen to open yet.
  if (!NavigationPolicy::isWebScheme(NavigationPolicy::schemeOf(url))) return false;
  auto tab = makeTab(from && from->isPrivate() ? Privacy::isPrivate : Privacy::normal, Purpose::browsing);
  watch(*tab);
  tab->go(url);
  auto earlier = peekTab();
  peekTab.set(tab);
  if (earlier) earlier->dispose();
  return true;
}

void Browser::closePeek() {
  auto tab = peekTab();
  if (!tab) return;
  peekTab.set(nullptr);
  tab->dispose();
}

void Browser::promotePeek() {
  auto tab = peekTab();
  if (!tab) return;
  int at = tabList.insertionIndex();
  peekTab.set(nullptr);
  adopt(tab, at);
  tabList.select(*tab);
}

}  // namespace tolva
