/*
 * Checks how visits are grouped into days for a history list: traces go in with a time and a zone,
 * and lines come out as a heading for each day followed by its visits, newest first. Fixed
 * wall-clock times in Paris make the results independent of the machine's own zone and date. The
 * captions are tested at midnight, over a clock change and in Russian.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <clocale>

#include "core/InterfaceLanguage.h"
#include "places/HistoryDays.h"

using namespace tolva;

namespace {

class Days : public ::testing::Test {
 protected:
  void SetUp() override {
    zone = g_time_zone_new_identifier("Europe/Paris");
    ASSERT_NE(zone, nullptr);
    // Month names in captions may depend on the locale, so it is pinned to keep "2 November" in
    // English.
    std::setlocale(LC_TIME, "C");
  }
  void TearDown() override { g_time_zone_unref(zone); }

  // Seconds since 1970 of a wall-clock time in Paris.
  double paris(int y, int mo, int d, int h, int mi) {
    GDateTime* t = g_date_time_new(zone, y, mo, d, h, mi, 0);
    double s = static_cast<double>(g_date_time_to_unix(t));
    g_date_time_unref(t);
    return s;
  }
  static History::Trace trace(const std::string& key, double last) { return {key, "T", "https://" + key, last, 1}; }

  GTimeZone* zone = nullptr;
};

}  // namespace

TEST_F(Days, MidnightSplitsDaysInTheGivenZone) {
  double now = paris(2026, 12, 14, 10, 0);
  // The input is deliberately out of order, so the expected list also proves the sorting.
  std::vector<History::Trace> traces{
      trace("a.example/late", paris(2026, 12, 13, 23, 59)),
      trace("a.example/early", paris(2026, 12, 14, 0, 1)),
      trace("a.example/morning", paris(2026, 12, 14, 9, 30)),
      trace("a.example/old", paris(2026, 11, 2, 12, 0)),
  };
  auto lines = HistoryDays::lines(traces, now, zone);
  std::vector<std::string> ids;
  for (const auto& l : lines) ids.push_back(l.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"day 2026-12-14", "a.example/morning", "a.example/early", "day 2026-12-13",
                                           "a.example/late", "day 2026-11-02", "a.example/old"}));
  EXPECT_EQ(lines[0].title, "Today");
  EXPECT_EQ(lines[3].title, "Yesterday");
  EXPECT_EQ(lines[5].title, "2 November");
  // The flags mark the ends of a day's group, not of the whole list; a lone visit carries both.
  EXPECT_TRUE(lines[1].first);
  EXPECT_FALSE(lines[1].last);
  EXPECT_FALSE(lines[2].first);
  EXPECT_TRUE(lines[2].last);
  EXPECT_TRUE(lines[4].first && lines[4].last);

  // The same instants seen from New York fall on other days: 23:59 and 00:01 in Paris are both the 13th there.
  GTimeZone* newYork = g_time_zone_new_identifier("America/New_York");
  // New York is six hours behind, so 00:01 becomes 18:01 on the 13th and moves under that heading,
  // while 09:30 becomes 03:30 and stays on the 14th.
  auto there = HistoryDays::lines(traces, now, newYork);
  EXPECT_EQ(there[0].id, "day 2026-12-14");
  EXPECT_EQ(there[1].id, "a.example/morning");
  EXPECT_EQ(there[2].id, "day 2026-12-13");
  EXPECT_EQ(there[3].id, "a.example/early");
  EXPECT_EQ(there[4].id, "a.example/late");
  g_time_zone_unref(newYork);
}

TEST_F(Days, CaptionsAcrossAClockChange) {
  // 29 March 2026: Paris skips from 02:00 to 03:00; that day is still one day, and the next is "Today".
  double now = paris(2026, 3, 30, 0, 30);
  EXPECT_EQ(HistoryDays::dayTitle(HistoryDays::startOfDay(paris(2026, 3, 29, 23, 0), zone), now, zone),
            "Yesterday");
  EXPECT_EQ(HistoryDays::dayTitle(HistoryDays::startOfDay(paris(2026, 3, 29, 1, 0), zone), now, zone),
            "Yesterday");
  EXPECT_EQ(HistoryDays::dayTitle(HistoryDays::startOfDay(paris(2026, 3, 28, 23, 0), zone), now, zone),
            "28 March");
  // Noon is just 11 hours after midnight on this day.
  EXPECT_EQ(HistoryDays::startOfDay(paris(2026, 3, 29, 12, 0), zone), paris(2026, 3, 29, 0, 0));
}

TEST_F(Days, CaptionsInRussian) {
  double now = paris(2026, 3, 30, 12, 0);
  InterfaceLanguage::setChosenCode("ru");
  InterfaceLanguage::applyCode("ru");
  const std::string today = HistoryDays::dayTitle(HistoryDays::startOfDay(now, zone), now, zone);
  const std::string yesterday = HistoryDays::dayTitle(HistoryDays::startOfDay(paris(2026, 3, 29, 9, 0), zone), now, zone);
  // The language is shared by the whole process, so it is put back once both captions are taken
  // and before they are compared.
  InterfaceLanguage::setChosenCode(std::nullopt);
  InterfaceLanguage::applyCode(std::nullopt);
  EXPECT_EQ(today, "Сегодня");
  EXPECT_EQ(yesterday, "Вчера");
}

TEST_F(Days, EqualTimesKeepTheStoreOrder) {
  double t = paris(2026, 12, 14, 9, 0);
  // Equal times need a stable sort, or the visits could swap places. Three visits plus one heading
  // make four lines.
  auto lines = HistoryDays::lines({trace("b/1", t), trace("b/2", t), trace("b/3", t)}, t, zone);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].id, "b/1");
  EXPECT_EQ(lines[3].id, "b/3");
  // No visits means no heading either, not an empty "Today".
  EXPECT_TRUE(HistoryDays::lines({}, t, zone).empty());
}
