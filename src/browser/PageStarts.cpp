#include "browser/PageStarts.h"

#include <algorithm>

#include "browser/Browser.h"
#include "browser/TabSleep.h"
#include "core/Clock.h"
#include "pages/ProcessDepartures.h"
#include "pages/Tab.h"

namespace tolva {

PageStarts::PageStarts(Browser& browser, Clock& clock) : browser_(browser), clock_(clock) {
  leaving_ = ProcessDepartures::ended().connect([this] {
    if (!queue_.empty()) arm(0);
  });
}

void PageStarts::ask(Tab& tab) {
  if (std::find(queue_.begin(), queue_.end(), tab.id()) == queue_.end()) queue_.push_back(tab.id());
  // The tab asking is not yet in the list of tabs when it is new: its turn is looked at once it is.
  arm(0);
}

void PageStarts::forget(const Tab& tab) { std::erase(queue_, tab.id()); }

void PageStarts::keySeen(bool ends) {
  if (ends) lastKey_.reset();
  else lastKey_ = clock_.now();
}

std::vector<std::string> PageStarts::overflow(std::vector<Waiting> waiting, std::size_t most) {
  std::erase_if(waiting, [](const Waiting& tab) { return tab.shown; });
  if (waiting.size() <= most) return {};
  std::stable_sort(waiting.begin(), waiting.end(), [](const Waiting& a, const Waiting& b) { return a.touched < b.touched; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < waiting.size() - most; ++i) out.push_back(waiting[i].id);
  return out;
}

std::optional<std::string> PageStarts::next(const std::vector<Waiting>& waiting) {
  const Waiting* best = nullptr;
  for (const auto& tab : waiting) {
    if (tab.shown) return tab.id;
    if (!best || tab.touched > best->touched) best = &tab;
  }
  if (!best) return std::nullopt;
  return best->id;
}

std::shared_ptr<Tab> PageStarts::find(const std::string& id) const {
  if (auto tab = browser_.tabList.tabWithID(id)) return tab;
  if (auto peek = browser_.peekTab(); peek && peek->id() == id) return peek;
  if (auto little = browser_.outsideTab(id)) return little;
  for (const auto& [space, record] : browser_.spaces.parked)
    for (const auto& tab : record.tabs)
      if (tab->id() == id) return tab;
  return nullptr;
}

std::vector<PageStarts::Waiting> PageStarts::settle() {
  const auto shown = browser_.tabList.activeID();
  std::vector<Waiting> waiting;
  std::vector<std::string> kept;
  for (const auto& id : queue_) {
    auto tab = find(id);
    // A tab not yet placed where it is looked for (a peek) keeps its place; a closed one said so.
    if (!tab) {
      kept.push_back(id);
      continue;
    }
    if (!tab->waiting()) continue;
    kept.push_back(id);
    // A tab in a window of its own is on screen there.
    const bool onScreen = (shown && *shown == id) || (!browser_.tabList.tabWithID(id) && browser_.outsideTab(id));
    waiting.push_back({id, tab->touched, onScreen});
  }
  queue_ = std::move(kept);
  for (const auto& id : overflow(waiting, TabSleep::mostLoadingUnseen)) {
    if (auto tab = find(id)) tab->putOff();
    std::erase(queue_, id);
    std::erase_if(waiting, [&](const Waiting& tab) { return tab.id == id; });
  }
  return waiting;
}

void PageStarts::arm(double delay) {
  turn_ = clock_.after(delay, [this] { turn(); });
}

void PageStarts::turn() {
  auto waiting = settle();
  auto id = next(waiting);
  if (!id) return;
  if (double hold = lastKey_ ? holdFor(clock_.now() - *lastKey_) : 0; hold > 0) {
    arm(hold);
    return;
  }
  auto tab = find(*id);
  // No room until a leaving process ends: that ending turns again.
  if (tab && roomFor && !roomFor(*tab)) return;
  std::erase(queue_, *id);
  if (tab) tab->start();
  // One start a turn: what the window was sent meanwhile comes first.
  if (waiting.size() > 1) arm(0);
}

}  // namespace tolva
