// Closing tabs, the list of recently closed tabs, and reopening them.
#include <algorithm>

#include "browser/Browser.h"
#include "core/Sheets.h"
#include "core/Space.h"
#include "pages/Tab.h"

namespace tolva {

void Browser::close(Tab& tab) {
  int index = indexOf(tab);
  if (index < 0) return;
  auto keep = tabs()[static_cast<std::size_t>(index)];  // the list may let go of it below
  // Its open questions end first, while the page they answer still lives.
  if (sheets) sheets->dismiss(&tab);
  if (floating() && *floating() == tab.id() && services_.stopFloating) services_.stopFloating();

  if (tab.pin()) {
    // A pinned tab is never removed, only unloaded; the most recently left awake tab takes over.
    tab.unload();
    std::vector<std::shared_ptr<Tab>> candidates;
    for (const auto& other : tabs())
      if (other->id() != tab.id() && !other->isAsleep()) candidates.push_back(other);
    if (std::any_of(candidates.begin(), candidates.end(), [](const auto& t) { return !t->pin(); }))
      std::erase_if(candidates, [](const auto& t) { return t->pin().has_value(); });
    if (candidates.empty()) {
      newTab();
    } else {
      auto best = candidates.front();
      for (const auto& c : candidates)
        if (c->touched > best->touched) best = c;
      select(*best);
    }
    remember(true);
    return;
  }

  if (tabs().size() == 1) {
    if (tab.isBlank()) {
      if (services_.closeWindow) services_.closeWindow();
      return;
    }
    auto fresh = makeTab(false, false);
    rememberClosed(tab, 0);
    tab.dispose();
    insert(fresh);
    tabs.set({fresh});
    activeID.set(fresh->id());
    address.typed.set("");  // clears the hint and recomputes the offers
    return;
  }

  rememberClosed(tab, index);
  tab.dispose();
  auto list = tabs();
  list.erase(list.begin() + index);
  tabs.set(std::move(list));
  if (activeID() && *activeID() == tab.id()) {
    auto next = tabs()[static_cast<std::size_t>(std::min(index, static_cast<int>(tabs().size()) - 1))];
    select(*next);
  }
  rememberSoon();
}

void Browser::rememberClosed(const Tab& tab, int index) {
  if (tab.isPrivate() || !tab.address()) return;
  auto list = closedTabs();
  list.push_back(Ghost{Space::newID(), *tab.address(), tab.title(), index, tab.history()});
  while (list.size() > ghostLimit) list.erase(list.begin());
  closedTabs.set(std::move(list));
}

void Browser::reopenClosedTab() {
  if (closedTabs().empty()) return;
  Ghost newest = closedTabs().back();
  reopen(newest);
}

void Browser::reopenClosed(int newestFirst) {
  // The menu lists the closed tabs newest first; the list keeps them oldest first.
  const auto& ghosts = closedTabs();
  int index = static_cast<int>(ghosts.size()) - 1 - newestFirst;
  if (index < 0 || index >= static_cast<int>(ghosts.size())) return;
  reopen(Ghost(ghosts[index]));
}

void Browser::reopen(const Ghost& ghost) {
  Ghost wanted = ghost;  // the caller's reference may point into the list changed below
  auto list = closedTabs();
  std::erase_if(list, [&](const Ghost& g) { return g.id == wanted.id; });
  closedTabs.set(std::move(list));

  auto tab = makeTab(false, false);
  watch(*tab);
  leaveCurrent();
  auto all = tabs();
  // The old place, or the end when the list got shorter; never inside a pinned group that grew meanwhile.
  int at = std::min(wanted.index, static_cast<int>(all.size()));
  at = std::max(at, pinned());
  all.insert(all.begin() + at, tab);
  tabs.set(std::move(all));
  activeID.set(tab->id());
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
  select(*keep);
  TabList others;
  for (const auto& t : tabs())
    if (t->id() != keep->id()) others.push_back(t);
  for (const auto& t : others) close(*t);
  select(*keep);
}

}  // namespace tolva
