// The browser as its pages see it: which tab a page is, the hovered link, and the new windows they open.
#include <algorithm>

#include "browser/Browser.h"
#include "pages/LinkStatus.h"
#include "pages/Page.h"
#include "pages/PageDelegate.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::attachPages(PageDelegate& delegate) { delegate.serve(*this, lifetime_.token(), pageServices); }

LinkStatus& Browser::linkStatus() {
  if (!linkStatus_) linkStatus_ = std::make_unique<LinkStatus>(clock());
  return *linkStatus_;
}

Tab* Browser::tabOf(const Page* page) const {
  if (!page) return nullptr;
  for (const auto& tab : tabList.tabs())
    if (tab->built() == page) return tab.get();
  if (auto peek = peekTab(); peek && peek->built() == page) return peek.get();
  return nullptr;
}

void Browser::insertWindow(Tab* from, std::shared_ptr<Tab> tab, const std::string& url) {
  std::optional<std::string> opener = from ? std::optional<std::string>(from->id()) : tabList.activeID();
  watch(*tab);
  // Beside the page that opened it (past the pinned group), as a link opened in a new tab is.
  auto list = tabList.tabs();
  int at = from ? tabList.indexOf(*from) : -1;
  int place = at < 0 ? static_cast<int>(list.size()) : std::max(at + 1, tabList.pinned());
  list.insert(list.begin() + place, tab);
  tabList.tabs.set(std::move(list));
  tab->opener = opener;
  leaveCurrent();
  tabList.activeID.set(tab->id());
  address.editing.set(false);
  if (!url.empty()) tab->adopt(url);
}

}  // namespace tolva
