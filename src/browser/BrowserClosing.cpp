// Closing tabs, the list of recently closed tabs, and reopening them.
#include <algorithm>

#include "browser/Browser.h"
#include "core/PageDialogs.h"
#include "pages/BrowserWindowControl.h"
#include "pages/FloatingVideoControl.h"
#include "pages/Tab.h"
#include "places/History.h"

namespace tolva {

// Whether the tab shows nothing and never did: made for an address that then became a download.
static bool leftEmptyByDownload(const Tab& tab) {
  return tab.isBlank() && !tab.loading() && !tab.canGoBack() && !tab.canGoForward() && !tab.pin();
}

void Browser::loadBecameDownload(Tab& tab) {
  if (!leftEmptyByDownload(tab)) return;
  // Later, outside the engine's signal of the tab's own page. A window's only tab stays: closing it would
  // close the window.
  downloadTabClosing_ = clock().after(0, [this, id = tab.id(), alive = lifetime_.token()] {
    if (alive.expired()) return;
    auto tab = tabWithID(id);
    if (!tab || !leftEmptyByDownload(*tab) || tabList.tabs().size() < 2) return;
    close(*tab);
  });
}

void Browser::close(Tab& tab) {
  int index = tabList.indexOf(tab);
  if (index < 0) return;
  auto keep = tabList.tabs()[static_cast<std::size_t>(index)];  // the list may let go of it below
  // Its open questions end first, while the page they answer still lives.
  if (questions.dialogs) questions.dialogs->dismiss(&tab);
  if (floating() && *floating() == tab.id() && services_.floatingVideo) services_.floatingVideo->stopFloating();

  if (tab.pin()) {
    // A pinned tab is never removed, only unloaded; the most recently left awake tab takes over.
    tab.unload();
    std::vector<std::shared_ptr<Tab>> candidates;
    for (const auto& other : tabList.tabs())
      if (other->id() != tab.id() && !other->isAsleep()) candidates.push_back(other);
    if (std::any_of(candidates.begin(), candidates.end(), [](const auto& t) { return !t->pin(); }))
      std::erase_if(candidates, [](const auto& t) { return t->pin().has_value(); });
    if (candidates.empty()) {
      newTab();
    } else {
      auto best = candidates.front();
      for (const auto& c : candidates)
        if (c->touched > best->touched) best = c;
      tabList.select(*best);
    }
    session.remember(true);
    return;
  }

  if (tabList.tabs().size() == 1) {
    if (tab.isBlank()) {
      if (services_.windowControl) services_.windowControl->closeWindow();
      return;
    }
    auto fresh = makeTab(Privacy::normal, Purpose::browsing);
    tabList.rememberClosed(tab, 0);
    tab.dispose();
    insert(fresh);
    tabList.tabs.set({fresh});
    tabList.activeID.set(fresh->id());
    address.typed.set("");  // clears the hint and recomputes the offers
    return;
  }

  tabList.rememberClosed(tab, index);
  tab.dispose();
  auto list = tabList.tabs();
  list.erase(list.begin() + index);
  tabList.tabs.set(std::move(list));
  if (tabList.activeID() && *tabList.activeID() == tab.id()) {
    auto next = tabList.tabs()[static_cast<std::size_t>(std::min(index, static_cast<int>(tabList.tabs().size()) - 1))];
    tabList.select(*next);
  }
  session.rememberSoon();
}

void Browser::reopenClosedTab() {
  if (auto newest = tabList.closed(0)) reopen(*newest);
}

void Browser::reopenClosed(int newestFirst) {
  if (auto closed = tabList.closed(newestFirst)) reopen(*closed);
}

void Browser::openVisited(int line) {
  if (!history || line < 0) return;
  const auto& recent = history->recent();
  if (static_cast<std::size_t>(line) >= recent.size()) return;
  const std::string url = recent[line].url;  // opening records a visit, which rebuilds the list
  openTab(url, Focus::select, Placement::afterCurrent, nullptr);
}

void Browser::reopen(const ClosedTab& closed) {
  ClosedTab wanted = closed;  // the caller's reference may point into the list changed below
  tabList.takeClosed(wanted.id);

  auto tab = makeTab(Privacy::normal, Purpose::browsing);
  watch(*tab);
  leaveCurrent();
  auto all = tabList.tabs();
  // The old place, or the end when the list got shorter; never inside a pinned group that grew meanwhile.
  int at = std::min(wanted.index, static_cast<int>(all.size()));
  at = std::max(at, tabList.pinned());
  all.insert(all.begin() + at, tab);
  tabList.tabs.set(std::move(all));
  tabList.activeID.set(tab->id());
  address.reset();
  if (wanted.history.empty()) {
    tab->go(wanted.url);
    return;
  }
  // The page comes back with its back/forward list, as a sleeping tab wakes.
  tab->preset(wanted.url, wanted.title, std::nullopt);
  tab->memory = std::move(wanted.history);
  tab->wake();
}

void Browser::closeOtherTabs(Tab& keeping) {
  auto keep = tabWithID(keeping.id());
  if (!keep) return;
  tabList.select(*keep);
  TabList others;
  for (const auto& t : tabList.tabs())
    if (t->id() != keep->id()) others.push_back(t);
  for (const auto& t : others) close(*t);
  tabList.select(*keep);
}

}  // namespace tolva
