#pragma once
#include <string>
#include <vector>

#include "places/History.h"

typedef struct _GTimeZone GTimeZone;

namespace tolva {

// The history panel's list: entries grouped by calendar day, newest day first, each day headed by a caption.
// Days follow the given time zone (the local one by default), so midnight splits them where the user lives.
struct HistoryDays {
  struct Line {
    enum class Kind { day, trace };
    std::string id;  // "day <date>" for a caption, the entry's key for an entry
    Kind kind = Kind::day;
    std::string title;     // a caption's title
    History::Trace trace;  // an entry
    bool first = false;    // the newest entry of its day
    bool last = false;     // the oldest entry of its day
  };

  // `now` and the traces' dates are seconds since 1970; `zone` null means the local time zone.
  static std::vector<Line> lines(const std::vector<History::Trace>& traces, double now, GTimeZone* zone = nullptr);
  // "Today", "Yesterday", else the day of the month and the month's name in the current locale.
  static std::string dayTitle(double dayStart, double now, GTimeZone* zone = nullptr);
  // The first instant of the calendar day holding `when`.
  static double startOfDay(double when, GTimeZone* zone = nullptr);
};

}  // namespace tolva
