/*
 * Keeps an ordered list of tabs with the pinned ones in front, and changes it by publishing an
 * edited copy, which also marks the index by id as out of date. The pinned group stays together
 * because move() refuses to cross its border and pin() and unpin() place a tab right at it. An
 * owner, when there is one, is told of selections and of changes worth saving. Its hooks may
 * replace the list in the middle of an operation, so tabs in use are held by shared pointers.
 */
#include "browser/TabListModel.h"

#include <algorithm>

#include "core/Space.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"

namespace tolva {

TabListModel::TabListModel() {
  tabs.observe([this](const TabList&) { indexed_ = false; });
}

TabListModel::TabListModel(Delegate& delegate) : delegate_(&delegate) {
  tabs.observe([this](const TabList&) { indexed_ = false; });
  // Reporting from an observer covers direct assignments to activeID too, not just those made by
  // select().
  activeID.observe([this](const std::optional<std::string>& previous) { delegate_->activeChanged(previous); });
}

// Null both when no tab is active and when the active id is not in the list.
Tab* TabListModel::current() const {
  if (!activeID()) return nullptr;
  return tabWithID(*activeID()).get();
}

// As the pinned tabs come first, this count is also the index of the first unpinned tab.
int TabListModel::pinned() const {
  return static_cast<int>(std::count_if(tabs().begin(), tabs().end(), [](const auto& t) { return t->pin().has_value(); }));
}

std::shared_ptr<Tab> TabListModel::tabWithID(const std::string& id) const {
  if (!indexed_) {
    byID_.clear();
    byID_.reserve(tabs().size());
    // The first of equal ids wins, as a walk through the list finds it.
    for (const auto& tab : tabs()) byID_.emplace(tab->id(), tab);
    indexed_ = true;
  }
  auto found = byID_.find(id);
  return found == byID_.end() ? nullptr : found->second;
}

int TabListModel::indexOf(const Tab& tab) const {
  const auto& list = tabs();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->id() == tab.id()) return static_cast<int>(i);
  return -1;
}

// With three pinned tabs and the first one active, max(1, 3) gives 3, the first place after the
// group. With index 4 active it gives 5. Without an active tab in the list it is the end.
int TabListModel::insertionIndex() const {
  const auto& list = tabs();
  if (activeID()) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i]->id() == *activeID()) return std::max(static_cast<int>(i) + 1, pinned());
  }
  return static_cast<int>(list.size());
}

bool TabListModel::isActive(const Tab& tab) const { return activeID() && *activeID() == tab.id(); }

void TabListModel::insert(std::shared_ptr<Tab> tab) {
  // The id is taken before the tab is moved away, and made active after the list is set, so
  // activeChanged() can already find the tab.
  auto id = tab->id();
  auto list = tabs();
  list.push_back(std::move(tab));
  tabs.set(std::move(list));
  if (!activeID()) activeID.set(id);
}

// The order is fixed: any edit ends, selecting() is called even for the tab already active, then
// activeID changes, which calls activeChanged(), and selected() comes last.
void TabListModel::select(Tab& tab) {
  auto keep = tabWithID(tab.id());  // the owner's hooks may change the list
  bool changes = !isActive(tab);
  endTabEdit();
  if (delegate_) delegate_->selecting(tab, changes);
  if (!changes) return;
  activeID.set(tab.id());
  if (delegate_) delegate_->selected(tab);
}

void TabListModel::selectTab(int index) {
  const auto& list = tabs();
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  // Holds the tab by a copy, since the hooks in select() may replace the list that `list` refers
  // to.
  auto tab = list[static_cast<std::size_t>(index)];
  select(*tab);
}

void TabListModel::cycleTabs(int step) {
  const auto& list = tabs();
  int count = static_cast<int>(list.size());
  auto* cur = current();
  if (count < 2 || !cur) return;
  int i = indexOf(*cur);
  // In C++ the remainder of a negative number is negative, hence the added count: with five tabs,
  // stepping -1 from 0 gives (-1 + 5) % 5 = 4.
  int j = ((i + step) % count + count) % count;
  auto tab = list[static_cast<std::size_t>(j)];
  select(*tab);
}

void TabListModel::move(Tab& tab, int to) {
  int from = indexOf(tab);
  if (from < 0) return;
  int count = static_cast<int>(tabs().size());
  if (to == from || to < 0 || to >= count) return;
  int p = pinned();
  // With two pinned tabs, a pinned one may go to 0 or 1 and an unpinned one to 2 or beyond.
  if (tab.pin() ? to >= p : to < p) return;  // never across the pinned boundary
  auto list = tabs();
  place(list, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  tabs.set(std::move(list));
  saveSession(false);
}

void TabListModel::pin(Tab& tab) {
  if (!tab.pin()) {
    std::string host = tab.address() ? UrlBits::host(*tab.address()) : std::string();
    for (auto at = host.find("www."); at != std::string::npos; at = host.find("www.")) host.erase(at, 4);
    std::string label = Tab::pinLabelFrom(host);
    // The bullet stands in when no label comes out of the host, so the pin is not blank.
    tab.pin.set(label.empty() ? std::string("\u2022") : label);
    int index = indexOf(tab);
    // The tab already counts as pinned here: as the third pinned tab it makes pinned() 3 and
    // belongs at index 2.
    int end = pinned() - 1;
    if (index >= 0 && index != end) {
      auto list = tabs();
      place(list, static_cast<std::size_t>(index), static_cast<std::size_t>(end));
      tabs.set(std::move(list));
    }
  }
  saveSession(true);
}

// The pin is cleared before counting, so pinned() is the first unpinned place. With A B C pinned
// before D, unpinning A gives B C A D.
void TabListModel::unpin(Tab& tab) {
  if (editingPin() && *editingPin() == tab.id()) editingPin.set(std::nullopt);
  tab.pin.set(std::nullopt);
  int p = pinned();
  int index = indexOf(tab);
  if (index >= 0 && index != p) {
    auto list = tabs();
    place(list, static_cast<std::size_t>(index), static_cast<std::size_t>(p));
    tabs.set(std::move(list));
  }
  saveSession(true);
}

void TabListModel::rememberClosed(const Tab& tab, int index) {
  if (tab.isPrivate() || !tab.address()) return;
  auto list = closedTabs();
  // The entry gets an id of its own, by which takeClosed() finds it; a thirteenth entry pushes out
  // the oldest.
  list.push_back(ClosedTab{Space::newID(), *tab.address(), tab.title(), index, tab.history()});
  while (list.size() > closedLimit) list.erase(list.begin());
  closedTabs.set(std::move(list));
}

std::optional<TabListModel::ClosedTab> TabListModel::closed(int newestFirst) const {
  const auto& list = closedTabs();
  int index = static_cast<int>(list.size()) - 1 - newestFirst;
  if (newestFirst < 0 || index < 0) return std::nullopt;
  return list[static_cast<std::size_t>(index)];
}

std::optional<TabListModel::ClosedTab> TabListModel::takeClosed(const std::string& id) {
  auto list = closedTabs();
  auto found = std::find_if(list.begin(), list.end(), [&](const ClosedTab& c) { return c.id == id; });
  if (found == list.end()) return std::nullopt;
  ClosedTab taken = std::move(*found);
  list.erase(found);
  closedTabs.set(std::move(list));
  return taken;
}

// editingTab is set last, so its observers already see the mode and the draft.
void TabListModel::renameTab(Tab& tab) {
  renamingTab.set(true);
  tabDraft.set(tab.shownTitle());
  editingTab.set(tab.id());
}

void TabListModel::endTabEdit() {
  editingTab.set(std::nullopt);
  renamingTab.set(false);
  tabDraft.set("");
}

void TabListModel::editPin(Tab& tab) {
  if (tab.pin()) editingPin.set(tab.id());
}

void TabListModel::endPinEdit() {
  // Without an open pin edit there is nothing to save, so the session is left alone.
  if (!editingPin()) return;
  editingPin.set(std::nullopt);
  saveSession(true);
}

// `to` counts in the finished list: in A B C D, moving from 0 to 2 gives B C A D. `from` must be a
// valid index; it is not checked.
void TabListModel::place(TabList& list, std::size_t from, std::size_t to) {
  auto tab = list[from];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(to, list.size())), std::move(tab));
}

void TabListModel::saveSession(bool now) {
  if (delegate_) delegate_->sessionChanged(now);
}

}  // namespace tolva
