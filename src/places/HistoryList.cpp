/*
 * Holds what the history panel shows and rebuilds it in refresh(): entries matching the search
 * text are fetched, grouped into day rows, and announced through `changed`. Searching, forgetting
 * and clearing alter their one input first and then go through refresh(), while opening or closing
 * the clear-data choices only signals.
 */
#include "places/HistoryList.h"

#include <glib.h>
#include <libintl.h>

#include "core/InterfaceLanguage.h"

namespace tolva {

// Takes its own reference on a given zone, released in the destructor; null is kept and passed on
// as the local zone.
HistoryList::HistoryList(History& history, std::function<double()> now, GTimeZone* zone)
    : history_(history), now_(std::move(now)), zone_(zone ? g_time_zone_ref(zone) : nullptr) {
  if (!now_) now_ = [] { return static_cast<double>(g_get_real_time()) / 1e6; };
}

HistoryList::~HistoryList() {
  if (zone_) g_time_zone_unref(zone_);
}

void HistoryList::refresh() {
  traces_ = history_.traces(searchText_);
  lines_ = HistoryDays::lines(traces_, now_(), zone_);
  changed.emit();
}

void HistoryList::setSearchText(const std::string& text) {
  searchText_ = text;
  refresh();
}

void HistoryList::forget(const std::string& key) {
  history_.forget(key);
  refresh();
}

void HistoryList::clearHistory(const std::function<void()>& clear) {
  if (clear) clear();
  // Reset before refresh(), so one signal reports both the closed choices and the new lists.
  clearing_ = false;
  refresh();
}

void HistoryList::setClearing(bool clearing) {
  // Setting the same value again sends no signal.
  if (clearing_ == clearing) return;
  clearing_ = clearing;
  changed.emit();
}

std::string HistoryList::countText() const {
  tr("History");  // makes sure the catalogue is bound before the plural lookup
  unsigned long n = static_cast<unsigned long>(traces_.size());
  return tr(dngettext("tolva", "%lld page", "%lld pages", n), {std::to_string(n)});
}

std::string HistoryList::emptyText() const { return searchText_.empty() ? tr("Nothing yet.") : tr("Nothing matches."); }

}  // namespace tolva
