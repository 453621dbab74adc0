// Opening tabs in the current space, and what selecting one means for its page and the session.
#include <algorithm>

#include "browser/Browser.h"
#include "core/Address.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/UrlBits.h"
#include "pages/ExtensionPageLookup.h"
#include "pages/FloatingVideoControl.h"
#include "pages/LinkStatus.h"
#include "pages/NewTabPage.h"
#include "pages/Tab.h"

namespace tolva {

namespace {

// The schemes a typed address may name; dropped addresses open only with these.
bool typedScheme(const std::string& url) {
  auto scheme = UrlBits::scheme(url);
  if (!scheme) return false;
  return Address::isTypedScheme(*scheme);
}

}  // namespace

void Browser::insert(std::shared_ptr<Tab> tab) {
  watch(*tab);
  tabList.insert(std::move(tab));
}

void Browser::showBlank(Tab& tab) {
  if (!(tabList.activeID() && *tabList.activeID() == tab.id())) leaveCurrent();
  tabList.activeID.set(tab.id());
  address.summoning.set(false);
  address.typed.set("");  // clears the hint and recomputes the offers
  address.editing.set(false);
  address.focusRequest.set(address.focusRequest() + 1);
}

void Browser::newTab() {
  if (auto* cur = current(); cur && cur->isPrivate()) {
    newPrivateTab();
    return;
  }
  if (services_.newTabPage) {
    if (auto url = services_.newTabPage->url()) {
      openTab(*url, Focus::select, Placement::afterCurrent, nullptr);
      address.summoning.set(false);
      session.rememberSoon();
      return;
    }
  }
  const auto& list = tabList.tabs();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto tab = *it;
    if (!tab->isBlank() || tab->isPrivate() || tab->bench()) continue;
    if (tabList.indexOf(*tab) != static_cast<int>(list.size()) - 1) tabList.move(*tab, static_cast<int>(list.size()) - 1);
    showBlank(*tab);
    session.rememberSoon();
    // Brought forward, it stands for the new tab the person asked for: it asks as a fresh one would.
    if (services_.newTabPage) services_.newTabPage->ask(*tab);
    return;
  }
  auto tab = makeTab(Privacy::normal, Purpose::browsing);
  insert(tab);
  showBlank(*tab);
  session.rememberSoon();
  if (services_.newTabPage) services_.newTabPage->ask(*tab);
}

void Browser::newPrivateTab() {
  const auto& list = tabList.tabs();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto tab = *it;
    if (!tab->isBlank() || !tab->isPrivate() || tab->bench()) continue;
    if (tabList.indexOf(*tab) != static_cast<int>(list.size()) - 1) tabList.move(*tab, static_cast<int>(list.size()) - 1);
    showBlank(*tab);
    return;
  }
  auto tab = makeTab(Privacy::isPrivate, Purpose::browsing);
  insert(tab);
  showBlank(*tab);
  announce(tr("A tab that keeps nothing"));
}

std::shared_ptr<Tab> Browser::openTab(const std::string& url, Focus focus, Placement placement, Tab* from) {
  ExtensionPageLookup* extensionPages = services_.extensionPages;
  std::string mapped = extensionPages ? extensionPages->tabAddress(url) : url;
  auto extension = extensionPages ? extensionPages->configurationFor(mapped) : nullptr;

  std::shared_ptr<Tab> tab;
  if (from && from->isPrivate() && !extension) {
    // A private tab's links share its sign-ins, but never a persistent store.
    auto store = from->configuration() ? from->configuration()->store : nullptr;
    if (store && store->persistent) store = nullptr;
    tab = makeTab(Privacy::isPrivate, Purpose::browsing, Tab::makeConfiguration(Privacy::isPrivate, std::nullopt, store));
  } else {
    tab = makeTab(Privacy::normal, Purpose::browsing, extension);
  }
  watch(*tab);
  auto list = tabList.tabs();
  std::size_t at = placement == Placement::atEnd ? list.size() : static_cast<std::size_t>(tabList.insertionIndex());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), tab);
  tabList.tabs.set(std::move(list));
  tab->go(mapped);
  if (focus == Focus::select) {
    leaveCurrent();
    tabList.activeID.set(tab->id());
    address.reset();
  }
  return tab;
}

void Browser::duplicateTab() {
  auto* cur = current();
  if (!cur || !cur->address()) return;
  openTab(*cur->address(), Focus::select, Placement::afterCurrent, cur);
}

void Browser::openExternal(const std::string& url) {
  auto* cur = current();
  if (cur && cur->isBlank() && address.typed().empty() && !cur->floating()) {
    cur->go(url);
    address.editing.set(false);
    return;
  }
  openTab(url, Focus::select, Placement::afterCurrent, nullptr);
}

bool Browser::openDropped(const std::vector<Dropped>& items) {
  bool taken = false;
  for (const auto& item : items) {
    switch (item.kind) {
      case Dropped::Kind::url:
        taken = true;
        // A dragged address may come from a page: only what could have been typed opens.
        if (UrlBits::absolute(item.value) && typedScheme(item.value)) openTab(item.value, Focus::select, Placement::afterCurrent, nullptr);
        break;
      case Dropped::Kind::text:
        taken = true;
        if (auto url = address.urlFor(item.value); url && typedScheme(*url)) openTab(*url, Focus::select, Placement::afterCurrent, nullptr);
        break;
      case Dropped::Kind::other:
        break;
    }
  }
  return taken;
}

void Browser::adopt(std::shared_ptr<Tab> tab, int at) {
  auto list = tabList.tabs();
  // Within the list, and on its own side of the pinned boundary so the group stays whole.
  int p = tabList.pinned();
  int index = tab->pin() ? std::clamp(at, 0, p) : std::clamp(at, p, static_cast<int>(list.size()));
  list.insert(list.begin() + index, std::move(tab));
  tabList.tabs.set(std::move(list));
  session.rememberSoon();
}

std::shared_ptr<Tab> Browser::openBenchTab(const std::string& url) {
  ExtensionPageLookup* extensionPages = services_.extensionPages;
  std::string mapped = extensionPages ? extensionPages->tabAddress(url) : url;
  auto extension = extensionPages ? extensionPages->configurationFor(mapped) : nullptr;
  auto tab = makeTab(Privacy::normal, Purpose::bench, extension);
  watch(*tab);
  auto list = tabList.tabs();
  list.push_back(tab);
  tabList.tabs.set(std::move(list));
  tab->go(mapped);
  return tab;
}

void Browser::replaceTab(Tab& old, std::shared_ptr<Tab> replacement) {
  int index = tabList.indexOf(old);
  if (index < 0 || !replacement) return;
  auto keep = tabList.tabs()[static_cast<std::size_t>(index)];
  // The replacement starts clean: only the old tab's place is its own. A pinned tab's replacement stays
  // among the pinned ones, unpinned, until it is moved or pinned again.
  watch(*replacement);
  tabReplaced.emit(old.id(), replacement->id());
  auto list = tabList.tabs();
  list[static_cast<std::size_t>(index)] = replacement;
  tabList.tabs.set(std::move(list));
  if (tabList.activeID() && *tabList.activeID() == old.id()) tabList.activeID.set(replacement->id());
  if (floating() && *floating() == old.id() && services_.floatingVideo) services_.floatingVideo->stopFloating();
  old.dispose();
  session.rememberSoon();
}

void Browser::selecting(Tab& tab, bool changes) {
  if (auto peek = peekTab(); peek && changes) {
    peekTab.set(nullptr);
    peek->dispose();
  }
  address.summoning.set(false);
  if (!changes) return;
  if (floating() && *floating() == tab.id() && services_.floatingVideo) services_.floatingVideo->stopFloating();
  leaveCurrent();
}

void Browser::selected(Tab& tab) {
  tab.touched = clock_->wallNow();
  if (!tab.wake()) tab.revisit();
  session.rememberSoon();
  address.reset();
}

void Browser::activeChanged(const std::optional<std::string>& previous) { stampActive(previous); }

void Browser::sessionChanged(bool now) {
  if (now)
    session.remember(true);
  else
    session.rememberSoon();
}

void Browser::stampActive(const std::optional<std::string>& previous) {
  if (previous == tabList.activeID()) return;
  if (!previous) return;
  // The hovered link was the left tab's: the bubble must not stay over the tab now shown.
  linkStatus().hide();
  if (auto left = tabWithID(*previous)) left->touched = clock_->wallNow();
}

}  // namespace tolva
