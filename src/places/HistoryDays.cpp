/*
 * Sorts history entries into calendar days and flattens them into one run of rows, a caption
 * followed by that day's entries. Every time goes through the same two steps, at() for the local
 * date and midnightOf() for the start of that date, and the resulting seconds are the grouping
 * key. lines() hands that key back to dayTitle() with the same zone, so captions and groups agree
 * on where a day begins. The smart pointer aliases carry GLib's unref functions, which releases
 * dates and zones on early returns too.
 */
#include "places/HistoryDays.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "core/InterfaceLanguage.h"

namespace tolva {
namespace {

using DateTime = std::unique_ptr<GDateTime, decltype(&g_date_time_unref)>;
using Zone = std::unique_ptr<GTimeZone, decltype(&g_time_zone_unref)>;

// The result owns a reference in both cases, so it is released the same way and the caller's own
// reference is left alone.
Zone zoneOr(GTimeZone* zone) { return Zone(zone ? g_time_zone_ref(zone) : g_time_zone_new_local(), g_time_zone_unref); }

DateTime at(double when, GTimeZone* zone) {
  // Rounds towards the earlier second: -0.5 becomes -1, still in 1969 in UTC, where a plain cast
  // would give 0.
  double whole = std::floor(when);
  GDateTime* utc = g_date_time_new_from_unix_utc(static_cast<gint64>(whole));
  // A time outside GLib's range counts as the epoch, so the conversion below has a date to work
  // on.
  if (!utc) utc = g_date_time_new_from_unix_utc(0);
  GDateTime* local = g_date_time_to_timezone(utc, zone);
  g_date_time_unref(utc);
  return DateTime(local, g_date_time_unref);
}

DateTime midnightOf(GDateTime* t, GTimeZone* zone) {
  // A day whose midnight is skipped by a clock change starts at its first existing instant.
  GDateTime* start = g_date_time_new(zone, g_date_time_get_year(t), g_date_time_get_month(t),
                                     g_date_time_get_day_of_month(t), 0, 0, 0);
  // May hold null when GLib cannot build the date; callers test for it.
  return DateTime(start, g_date_time_unref);
}

double seconds(GDateTime* t) { return static_cast<double>(g_date_time_to_unix(t)); }

}  // namespace

double HistoryDays::startOfDay(double when, GTimeZone* zone) {
  Zone z = zoneOr(zone);
  DateTime t = at(when, z.get());
  DateTime start = midnightOf(t.get(), z.get());
  return start ? seconds(start.get()) : when;
}

std::string HistoryDays::dayTitle(double dayStart, double now, GTimeZone* zone) {
  Zone z = zoneOr(zone);
  DateTime today = midnightOf(at(now, z.get()).get(), z.get());
  DateTime day = midnightOf(at(dayStart, z.get()).get(), z.get());
  if (!today || !day) return "";
  if (g_date_time_equal(day.get(), today.get())) return tr("Today");
  // Steps back by calendar day, not by 86400 seconds, because a day with a clock change is shorter
  // or longer. Taking midnight again then gives the value the day is compared with.
  DateTime yesterday(g_date_time_add_days(today.get(), -1), g_date_time_unref);
  DateTime yesterdayStart = midnightOf(yesterday.get(), z.get());
  if (yesterdayStart && g_date_time_equal(day.get(), yesterdayStart.get())) return tr("Yesterday");
  char* text = g_date_time_format(day.get(), "%-d %B");
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

std::vector<HistoryDays::Line> HistoryDays::lines(const std::vector<History::Trace>& traces, double now,
                                                  GTimeZone* zone) {
  Zone z = zoneOr(zone);
  // Descending keys put the newest day first. The pointers refer into `traces`, which must stay
  // unchanged until the rows are copied out.
  std::map<double, std::vector<const History::Trace*>, std::greater<>> days;
  std::map<double, std::string> dayIds;
  for (const auto& trace : traces) {
    DateTime t = at(trace.last, z.get());
    DateTime start = midnightOf(t.get(), z.get());
    // Without a midnight the entry's own time becomes the key, so it is still listed.
    double key = start ? seconds(start.get()) : trace.last;
    days[key].push_back(&trace);
    // Made from the date and not the title, so a caption's id stays the same when "Today" turns
    // into "Yesterday".
    if (!dayIds.count(key)) {
      char* text = g_date_time_format(start ? start.get() : t.get(), "%Y-%m-%d");
      dayIds[key] = std::string("day ") + (text ? text : "");
      g_free(text);
    }
  }
  std::vector<Line> out;
  for (auto& [start, entries] : days) {
    // Entries with equal times keep the order they had in `traces`.
    std::stable_sort(entries.begin(), entries.end(), [](auto a, auto b) { return a->last > b->last; });
    Line caption;
    caption.id = dayIds[start];
    caption.kind = Line::Kind::day;
    caption.title = dayTitle(start, now, z.get());
    out.push_back(std::move(caption));
    for (size_t i = 0; i < entries.size(); ++i) {
      Line line;
      line.id = entries[i]->key;
      line.kind = Line::Kind::trace;
      line.trace = *entries[i];
      // A day with a single entry has both flags set.
      line.first = i == 0;
      line.last = i + 1 == entries.size();
      out.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace tolva
