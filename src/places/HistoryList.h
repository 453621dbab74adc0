#pragma once
#include <functional>
#include <string>
#include <vector>

#include <sigc++/signal.h>

#include "places/History.h"
#include "places/HistoryDays.h"

namespace tolva {

// The history panel's state: the search text, the matching entries grouped by day, the count line and
// whether the clear-data choices are shown. The lists are rebuilt only on refresh(), a new search text,
// a removal or clearing the history, so a panel left open keeps its captions.
class HistoryList {
 public:
  // `now` gives seconds since 1970; `zone` null means the local time zone.
  explicit HistoryList(History& history, std::function<double()> now = {}, GTimeZone* zone = nullptr);
  ~HistoryList();
  HistoryList(const HistoryList&) = delete;
  HistoryList& operator=(const HistoryList&) = delete;

  void refresh();
  void setSearchText(const std::string& text);  // the panel's search text; refreshes
  const std::string& searchText() const { return searchText_; }
  // The "Remove" button of a row.
  void forget(const std::string& key);
  // The history line of the clear-data choices: the history is emptied and the choices close.
  void clearHistory(const std::function<void()>& clear);
  void setClearing(bool clearing);
  bool clearing() const { return clearing_; }

  const std::vector<History::Trace>& traces() const { return traces_; }
  const std::vector<HistoryDays::Line>& lines() const { return lines_; }
  // "1 page", "%lld pages" (plural forms of the interface language).
  std::string countText() const;
  // "Nothing matches." while searching (the raw text is not empty), else "Nothing yet."; shown as written.
  std::string emptyText() const;

  sigc::signal<void()> changed;

 private:
  History& history_;
  std::function<double()> now_;
  GTimeZone* zone_;
  std::string searchText_;
  bool clearing_ = false;
  std::vector<History::Trace> traces_;
  std::vector<HistoryDays::Line> lines_;
};

}  // namespace tolva
