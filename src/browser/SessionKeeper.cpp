// The session file of the current space: what is written, when, and how it comes back.
#include "browser/SessionKeeper.h"

#include <algorithm>

#include "browser/Browser.h"
#include "core/Clock.h"
#include "core/UrlBits.h"
#include "pages/Tab.h"

namespace tolva {

SessionKeeper::SessionKeeper(Browser& browser, Clock& clock) : browser_(browser), clock_(clock) {}

Session::Shape SessionKeeper::shape() const {
  Session::Shape shape;
  std::optional<std::int64_t> activeAt;
  for (const auto& tab : browser_.tabList.tabs()) {
    bool isActive = browser_.tabList.activeID() && *browser_.tabList.activeID() == tab->id();
    // An active tab that is not written points at the written tab that follows it (or the last one).
    if (isActive) activeAt = static_cast<std::int64_t>(shape.tabs.size());
    if (tab->isPrivate() || tab->bench()) continue;
    auto url = tab->pending ? tab->pending : tab->address();
    if (!url) continue;
    auto scheme = UrlBits::scheme(*url);
    // The prefix test lets http and https through, so tabs on schemes such as file or about are
    // not saved.
    if (!scheme || scheme->rfind("http", 0) != 0) continue;
    shape.tabs.push_back(Session::Entry{*url, tab->title(), tab->pin(), tab->name()});
  }
  // With tabs A, private P (active) and B, one entry is written when P is reached, so the index is
  // 1, which is B. With A, B, P it would be 2 and is cut to 1, B again. When nothing is written
  // the shape's own default stays.
  if (activeAt && !shape.tabs.empty())
    shape.active = std::min(*activeAt, static_cast<std::int64_t>(shape.tabs.size()) - 1);
  return shape;
}

void SessionKeeper::remember(bool now) {
  auto shape = this->shape();
  Session::save(now, browser_.spacesModel.spaceID(), std::move(shape.tabs), shape.active);
}

void SessionKeeper::rememberSoon() {
  // Later requests do not push the save back: one at 0 s and another at 1 s give a single save at
  // 1.2 s.
  if (remembering) return;
  remembering = true;
  // One save at the end of the window the first request opened; it sees the newest state.
  rememberer_ = clock_.after(rememberDelay, [this] { rememberLater(); });
}

void SessionKeeper::rememberLater() {
  // Cleared before saving, so that a request made from here on arms a new timer.
  remembering = false;
  remember(false);
}

// Gives null for an entry whose address is not absolute, and callers skip it. A named space gets a
// configuration made for it; without one, a null configuration is passed on.
std::shared_ptr<Tab> SessionKeeper::restoredTab(const Session::Entry& entry, const std::optional<std::string>& space) {
  if (!UrlBits::absolute(entry.url)) return nullptr;
  auto tab = browser_.makeTab(Privacy::normal, Purpose::browsing, space ? Tab::makeConfiguration(Privacy::normal, space, nullptr) : nullptr);
  browser_.watch(*tab);
  tab->preset(entry.url, entry.title, entry.name);
  tab->pin.set(entry.pin);
  return tab;
}

void SessionKeeper::restore() {
  auto reading = Session::read(browser_.spacesModel.spaceID());
  if (reading.found != Session::Found::read || reading.shape.tabs.empty()) {
    auto tab = browser_.makeTab(Privacy::normal, Purpose::browsing);
    browser_.insert(tab);
    // The timer holds the tab weakly, so waiting does not keep a closed tab alive; a tab that has
    // since left the blank page or built its page is left alone.
    std::weak_ptr<Tab> weak = tab;
    blankPage_ = clock_.after(blankPageDelay, [weak] {
      auto t = weak.lock();
      if (t && t->isBlank() && !t->built()) t->page();
    });
    return;
  }
  TabListModel::TabList restored;
  for (const auto& entry : reading.shape.tabs)
    if (auto tab = restoredTab(entry, std::nullopt)) restored.push_back(tab);
  if (restored.empty()) {
    browser_.insert(browser_.makeTab(Privacy::normal, Purpose::browsing));
    return;
  }
  // The saved index may not fit the tabs that came back: with three tabs, 5 becomes 2 and -1
  // becomes 0. The clamp needs a non-empty list, which the return above ensures.
  auto active = std::clamp<std::int64_t>(reading.shape.active, 0, static_cast<std::int64_t>(restored.size()) - 1);
  auto chosen = restored[static_cast<std::size_t>(active)];
  // File order, pinned or not: the strip shows the tabs where the file put them.
  auto list = browser_.tabList.tabs();
  list.insert(list.end(), restored.begin(), restored.end());
  // The list is set before the active id, so whoever reacts to the id can already find its tab.
  browser_.tabList.tabs.set(std::move(list));
  browser_.tabList.activeID.set(chosen->id());
  chosen->wake();
}

SpaceSwitcher::Parked SessionKeeper::unpark(const std::string& space) {
  SpaceSwitcher::Parked record;
  auto reading = Session::read(space);
  if (reading.found != Session::Found::read) return record;
  for (const auto& entry : reading.shape.tabs)
    if (auto tab = restoredTab(entry, space)) record.tabs.push_back(tab);
  if (record.tabs.empty()) return record;
  auto at = reading.shape.active;
  // An index out of range falls back to the first tab here, where `restore` clamps to the nearest:
  // 5 of three tabs gives 0, not 2.
  bool inside = at >= 0 && at < static_cast<std::int64_t>(record.tabs.size());
  record.active = record.tabs[inside ? static_cast<std::size_t>(at) : 0]->id();
  return record;
}

void SessionKeeper::selectRestored(TabListModel::TabList list, std::optional<std::string> id) {
  std::optional<std::string> next = id;
  // The first id is taken before the list is moved away; an empty list with no id leaves no tab
  // active.
  if (!next && !list.empty()) next = list.front()->id();
  browser_.tabList.tabs.set(std::move(list));
  browser_.tabList.activeID.set(next);
}

}  // namespace tolva
