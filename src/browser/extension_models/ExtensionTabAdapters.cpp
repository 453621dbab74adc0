/*
 * Keeps the observer in line with the browser's tabs by comparing the present list with the ids
 * reported last. List and selection signals only schedule a flush(), which runs syncTabs() and
 * then activated(); property signals wired by watch() go straight to the observer. order_ holds
 * the reported ids and decides both the next comparison and whether a tab may be announced as
 * active. flush() does nothing until start() has run.
 */
#include "browser/extension_models/ExtensionTabAdapters.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "browser/Browser.h"
#include "browser/extension_models/BrowserExtensionTab.h"
#include "core/Clock.h"
#include "extensions/engine/ExtensionTabRequest.h"
#include "extensions/engine/ExtensionTabsObserver.h"
#include "pages/PageSetup.h"
#include "pages/Tab.h"

namespace tolva {

ExtensionTabAdapters::ExtensionTabAdapters(Browser& browser, ExtensionTabsObserver& observer,
                                           std::function<bool()> privateAllowed)
    : browser_(browser), observer_(observer), privateAllowed_(std::move(privateAllowed)) {}

ExtensionTabAdapters::~ExtensionTabAdapters() {
  // The timer and the signals are cut first, so none of them can call back in while the closings
  // below go out.
  pending_.cancel();
  for (auto& c : bag_) c.disconnect();
  for (auto& [id, list] : watching_)
    for (auto& c : list) c.disconnect();
  if (!started_) return;
  for (const auto& id : order_)
    if (auto it = adapters_.find(id); it != adapters_.end()) observer_.didCloseTab(*it->second, true);
  observer_.didCloseWindow(window_);
}

bool ExtensionTabAdapters::visible(const Tab& tab) const {
  if (!tab.isPrivate()) return true;
  // The page's own setup decides once it exists; before that, what it will be made with.
  if (const auto& configuration = tab.configuration(); configuration && configuration->native)
    return std::static_pointer_cast<PageSetup>(configuration->native)->extensions() != nullptr;
  // Without a callback, a private tab whose page has no setup yet stays hidden.
  return privateAllowed_ && privateAllowed_();
}

std::vector<std::shared_ptr<Tab>> ExtensionTabAdapters::openTabs() const {
  std::vector<std::shared_ptr<Tab>> out;
  for (const auto& tab : browser_.tabList.tabs())
    if (tab && visible(*tab)) out.push_back(tab);
  return out;
}

BrowserExtensionTab& ExtensionTabAdapters::adapter(Tab& tab) {
  if (auto it = adapters_.find(tab.id()); it != adapters_.end()) return *it->second;
  // A new adapter needs the shared pointer, so the tab is fetched again from the browser by its
  // id.
  return adapter(browser_.tabWithID(tab.id()));
}

BrowserExtensionTab& ExtensionTabAdapters::adapter(const std::shared_ptr<Tab>& tab) {
  // A null tab gets the slot of the empty id, so a reference comes back in that case too.
  auto& slot = adapters_[tab ? tab->id() : std::string()];
  if (!slot) slot = std::make_unique<BrowserExtensionTab>(tab, *this);
  return *slot;
}

ExtensionTab* ExtensionTabAdapters::openTab(const ExtensionTabRequest& request) {
  const std::string url = request.url.empty() ? "about:blank" : request.url;
  auto tab = browser_.openTab(url, request.active ? Focus::select : Focus::background, Placement::atEnd, nullptr);
  if (!tab) return nullptr;
  // Pinned before the flush, so the tab is pinned by the time it is reported open and watch()
  // takes that as its starting value.
  if (request.pinned) browser_.tabList.pin(*tab);
  return reportedAdapter(*tab);
}

ExtensionTab* ExtensionTabAdapters::reportedAdapter(Tab& tab) {
  // reported() reads order_, which learns of a new tab only in a flush; without this one a tab
  // just opened would give nullptr.
  flush();
  return visible(tab) && reported(tab.id()) ? &adapter(tab) : nullptr;
}

void ExtensionTabAdapters::start() {
  if (started_) return;
  started_ = true;
  // The window is announced before the flush at the end reports its first tabs.
  observer_.didOpenWindow(window_);
  bag_.push_back(browser_.tabList.tabs.changed.connect([this](const auto&) { schedule(); }));
  bag_.push_back(browser_.tabList.activeID.changed.connect([this](const auto&) { schedule(); }));
  bag_.push_back(browser_.tabReplaced.connect([this](const std::string& old, const std::string& now) {
    replacements_[old] = now;
    schedule();
  }));
  flush();
}

void ExtensionTabAdapters::schedule() {
  // Several changes in one turn share the timer already set, so they lead to one comparison.
  if (pending_.pending()) return;
  pending_ = browser_.clock().after(0, [this] { flush(); });
}

void ExtensionTabAdapters::flush() {
  pending_.cancel();
  if (!started_) return;
  // The tabs go first because activated() ignores an id that is not in order_ yet.
  syncTabs(browser_.tabList.tabs());
  const auto now = browser_.tabList.activeID();
  if (now != lastActive_) {
    // Remembered even when activated() then reports nothing. Going from tab A to a hidden tab P
    // and on to B, with a flush after each, reports nothing for P and then B with no previous tab.
    const auto previous = std::exchange(lastActive_, now);
    activated(previous, now);
  }
}

void ExtensionTabAdapters::syncTabs(const std::vector<std::shared_ptr<Tab>>& list) {
  // Only visible tabs get in, so a reported tab that stops being visible is closed below like one
  // that left the list.
  std::vector<std::shared_ptr<Tab>> shown;
  std::vector<std::string> ids;
  for (const auto& tab : list)
    if (tab && visible(*tab)) {
      shown.push_back(tab);
      ids.push_back(tab->id());
    }
  // Looked up by id, not by a walk: a window may hold thousands of tabs.
  using Ids = std::unordered_set<std::string>;
  auto in = [](const Ids& set, const std::string& id) { return set.count(id) > 0; };
  const Ids present(ids.begin(), ids.end()), before(order_.begin(), order_.end());

  // Gone first, in the old order; a tab rebuilt in place goes when its replacement comes.
  std::map<std::string, std::unique_ptr<BrowserExtensionTab>> replaced;  // by the replacement's id
  for (const auto& id : order_) {
    if (in(present, id)) continue;
    const auto by = replacements_.find(id);
    // Counts as rebuilt only when the replacement is in the list now and was not reported before;
    // otherwise the old tab is simply closed.
    const bool rebuilt = by != replacements_.end() && in(present, by->second) && !in(before, by->second);
    if (auto it = adapters_.find(id); it != adapters_.end()) {
      // Moved out of the map, the old adapter outlives the erase below and can still be handed to
      // didReplaceTab().
      if (rebuilt) replaced[by->second] = std::move(it->second);
      else observer_.didCloseTab(*it->second, false);
      adapters_.erase(it);
    }
    if (auto w = watching_.find(id); w != watching_.end()) {
      for (auto& c : w->second) c.disconnect();
      watching_.erase(w);
    }
  }
  // Then the new ones, in list order; the moves are worked out from the tabs present before and after,
  // so a tab that merely appears or goes moves nobody.
  std::vector<std::string> kept;
  for (const auto& id : order_)
    if (in(present, id)) kept.push_back(id);
  for (const auto& tab : shown) {
    if (in(before, tab->id())) continue;
    if (auto old = replaced.find(tab->id()); old != replaced.end()) observer_.didReplaceTab(adapter(tab), *old->second);
    else observer_.didOpenTab(adapter(tab));
    // Wired after the tab was reported, so its property changes cannot reach the observer ahead of
    // its opening.
    watch(*tab);
  }
  replacements_.clear();
  std::vector<std::string> now;
  const Ids stayed(kept.begin(), kept.end());
  for (const auto& id : ids)
    if (in(stayed, id)) now.push_back(id);
  // kept and now hold the same ids in old and new order, and i is the old position among them.
  // From a, b, c to x, c, b: kept is b, c and now is c, b, so b is reported with 0 and c with 1,
  // while a and x play no part.
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (now[i] == kept[i]) continue;
    if (auto it = adapters_.find(kept[i]); it != adapters_.end()) observer_.didMoveTab(*it->second, i, window_);
  }
  order_ = std::move(ids);
}

void ExtensionTabAdapters::activated(const std::optional<std::string>& previousId, const std::optional<std::string>& nowId) {
  if (!nowId) return;
  auto tab = browser_.tabWithID(*nowId);
  if (!tab || !visible(*tab) || !reported(*nowId)) return;
  ExtensionTab* previous = nullptr;
  // After a flush order_ is already the new list, so a previous tab closed in the same turn is
  // passed as nullptr instead of getting a fresh adapter.
  if (previousId)
    if (auto before = browser_.tabWithID(*previousId); before && visible(*before) && reported(*previousId))
      previous = &adapter(before);
  observer_.didActivateTab(adapter(tab), previous);
}

bool ExtensionTabAdapters::reported(const std::string& id) const {
  // Asks order_ and not adapters_, since adapter() can make an entry for a tab that was never
  // reported.
  return std::find(order_.begin(), order_.end(), id) != order_.end();
}

void ExtensionTabAdapters::watch(Tab& tab) {
  auto& list = watching_[tab.id()];
  // Watching the same id again replaces the old connections, so a change is not reported twice.
  for (auto& c : list) c.disconnect();
  list.clear();
  // Each passes on only a value that differs from the last one seen: the tab's properties announce
  // every assignment, also of the same value. What was seen is kept once per tab and shared by its four
  // watchers: a restored session wires thousands of tabs before the window answers.
  struct Seen {
    std::string id;
    std::string title;
    std::optional<std::string> address;
    bool loading;
    bool pinned;
  };
  auto seen = std::make_shared<Seen>(Seen{tab.id(), tab.title(), tab.address(), tab.loading(), tab.pin().has_value()});
  auto report = [this](const Seen& tab, unsigned change) {
    // Looked up by id at each change, so nothing is sent once the adapter has gone.
    if (auto it = adapters_.find(tab.id); it != adapters_.end()) observer_.didChangeTabProperties(*it->second, change);
  };
  list.push_back(tab.title.changed.connect([report, seen](const std::string& v) {
    if (v == seen->title) return;
    // Stored before the report, so the same value assigned again while the observer runs is
    // dropped.
    seen->title = v;
    report(*seen, ExtensionTabTitle);
  }));
  list.push_back(tab.address.changed.connect([report, seen](const std::optional<std::string>& v) {
    if (v == seen->address) return;
    seen->address = v;
    report(*seen, ExtensionTabURL);
  }));
  list.push_back(tab.loading.changed.connect([report, seen](bool v) {
    if (v == seen->loading) return;
    seen->loading = v;
    report(*seen, ExtensionTabLoading);
  }));
  // Renaming a pin label is no change: only pinned or not counts.
  list.push_back(tab.pin.changed.connect([report, seen](const std::optional<std::string>& v) {
    // From no label to "a" is reported, from "a" to "b" is not, and from "b" to none is.
    if (v.has_value() == seen->pinned) return;
    seen->pinned = v.has_value();
    report(*seen, ExtensionTabPinned);
  }));
}

}  // namespace tolva
