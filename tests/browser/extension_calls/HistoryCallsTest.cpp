// chrome.history on the browser's history store: one item per address, times in milliseconds, and
// deletions that also take the records the history panel leaves out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "browser/extension_calls/HistoryCalls.h"
#include "core/ManualClock.h"
#include "core/WriteQueue.h"
#include "places/History.h"

namespace tolva {
namespace {

using nlohmann::json;

constexpr const char* kPage = "https://site.example/page";
constexpr const char* kDocs = "https://other.example/docs";
constexpr const char* kThird = "https://third.example/x";
constexpr const char* kOld = "https://old.example/a";

// Every test starts from the visits recorded in SetUp and sends its calls through ask, which hands
// the store to HistoryCalls and returns the reply as plain json. Members are built in the order
// they are declared, so dir and clock must stay above store, and clock above calls, because the
// later ones are constructed from them.
struct HistoryCallsTest : ::testing::Test {
  test::TempDir dir;
  // Counted in seconds. Multiplied by 1000 this gives 1.8e12, the thirteen-digit size that the
  // lastVisitTime check relies on.
  ManualClock clock{1.8e9};
  History store{dir / "history.json", clock};
  HistoryCalls calls{clock};

  // A destructor's body runs before its members are destroyed, so the queue is flushed while the
  // store and its temporary directory still exist.
  ~HistoryCallsTest() override { WriteQueue::shared().flush(); }

  // Old two days ago; then Page seven times, Docs and Third, a minute apart.
  void SetUp() override {
    store.record(kOld, "Old");
    // Two days put Old outside a search that names no startTime. Old is at 1800000000, Page at
    // 1800172800, Docs at 1800172860 and Third at 1800172920.
    clock.advance(2 * 86400);
    // The clock stands still in this loop, so the seven visits share one time and add up in a
    // single record with a count of 7.
    for (int i = 0; i < 7; ++i) store.record(kPage, "Page Title");
    clock.advance(60);
    store.record(kDocs, "Docs");
    clock.advance(60);
    store.record(kThird, "Third");
    clock.advance(60);
  }

  json ask(const std::string& member, const json& args = json::array()) {
    // This text stays if the callback never runs, so a missing reply fails the comparison. The
    // callback writes to a local by reference, so the answer has to come before ask returns.
    json out = "no reply";
    calls.answer(store, "history." + member, args, [&](json value, std::optional<std::string> error) {
      out = error ? json{{"error", *error}} : json{{"value", value}};
    });
    return out;
  }
  History::Trace trace(const std::string& url) const {
    // at() throws for an address without a record, so call this only while the page is still kept.
    const auto& visit = store.visits().at(History::visitKey(url));
    return {visit.key, visit.title, visit.url, visit.last, visit.count};
  }
  json item(const std::string& url) const { return HistoryCalls::historyItem(trace(url)); }
  // The record a page's visits keep for its site's root: untitled, so the history panel leaves it out.
  const History::Visit* hiddenRoot(const std::string& host) const {
    // A key without a slash marks a site's root record. The host is matched as a substring of the
    // address and the first match wins. The pointer leads into the store, so it must not be used
    // once that record is deleted.
    for (const auto& [key, visit] : store.visits())
      if (key.find('/') == std::string::npos && visit.url.find(host) != std::string::npos) return &visit;
    return nullptr;
  }
  static json value(const json& v) { return {{"value", v}}; }
};

TEST_F(HistoryCallsTest, SearchAndVisitsAnswerOneItemPerAddress) {
  const json page = item(kPage), docs = item(kDocs), third = item(kThird), old = item(kOld);
  const double oldMs = trace(kOld).last * 1000;
  // Replies run from newest to oldest. Both ends of the span count: an endTime equal to Old's time
  // still finds Old, while a startTime one millisecond later leaves it out. Search text is trimmed
  // and matched without regard to case, in the title or the address, but getVisits wants the exact
  // address.
  struct Case {
    const char* member;
    // Values of the wrong kind act as if absent: a query that is no object, an endTime of "soon"
    // and a maxResults of 2.5 all give the default. A maxResults of -1 is taken as a number and
    // gives no items.
    json query;
    json reply;
  } cases[] = {
      {"search", json::object(), value(json::array({third, docs, page}))},
      {"search", "not an object", value(json::array({third, docs, page}))},
      {"search", {{"startTime", 0}, {"maxResults", 1}}, value(json::array({third}))},
      {"search", {{"startTime", 0}}, value(json::array({third, docs, page, old}))},
      {"search", {{"startTime", 0}, {"endTime", oldMs}}, value(json::array({old}))},
      {"search", {{"startTime", oldMs + 1}, {"endTime", "soon"}}, value(json::array({third, docs, page}))},
      {"search", {{"text", "  DOCS\t"}}, value(json::array({docs}))},
      {"search", {{"text", "site.example/pa"}}, value(json::array({page}))},
      {"search", {{"maxResults", 2.5}}, value(json::array({third, docs, page}))},
      {"search", {{"maxResults", -1}}, value(json::array())},
      {"getVisits", {{"url", kPage}}, value(json::array({HistoryCalls::visitItem(trace(kPage))}))},
      {"getVisits", {{"url", "https://SITE.example/page"}}, value(json::array())},
      {"getVisits", {{"url", hiddenRoot("site.example")->url}}, value(json::array())},
      {"getVisits", json::object(), value(json::array())},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.member, json::array({c.query})), c.reply) << c.member << " " << c.query.dump();

  EXPECT_EQ(page["visitCount"], 7);
  EXPECT_EQ(page["typedCount"], 0);
  EXPECT_EQ(page["id"], History::visitKey(kPage));
  EXPECT_EQ(page["url"], kPage);
  EXPECT_EQ(page["title"], "Page Title");
  // The cast drops any fraction so that only whole digits are counted: 1800172800000 has 13, while
  // the same time in seconds would have 10.
  EXPECT_EQ(std::to_string(static_cast<long long>(page["lastVisitTime"].get<double>())).size(), 13u);
  EXPECT_EQ(HistoryCalls::visitItem(trace(kPage)),
            json({{"id", History::visitKey(kPage)}, {"visitId", "1"}, {"visitTime", page["lastVisitTime"]},
                  {"referringVisitId", "0"}, {"transition", "link"}}));
}

TEST_F(HistoryCallsTest, AddingAndDeletingChangeTheStoreAndLeaveNothingBehind) {
  // Counts hidden root records too, so a refused address that left only such a record behind would
  // still show.
  const auto keys = [this] { return store.visits().size(); };
  const std::size_t before = keys();
  // A refused address is answered with null just like an accepted one, so only the record count
  // tells them apart.
  for (const char* text : {"ftp://x.example/", "not an address", ""}) {
    EXPECT_EQ(ask("addUrl", {{{"url", text}}}), value(nullptr)) << text;
    EXPECT_EQ(keys(), before) << text;
  }
  EXPECT_EQ(ask("addUrl", {{{"url", kDocs}, {"title", "Ignored"}}}), value(nullptr));
  EXPECT_EQ(trace(kDocs).count, 2);
  EXPECT_EQ(trace(kDocs).title, "Docs");

  // By address: exact text only. The site's hidden root record goes when its own address is given, and
  // with the last page of its site, but stays while another page of the site is kept.
  store.record("https://site.example/other", "Other");
  ASSERT_TRUE(hiddenRoot("site.example"));
  // Copied as a string because the record it comes from is deleted below.
  const std::string rootURL = hiddenRoot("site.example")->url;
  EXPECT_EQ(ask("deleteUrl", {{{"url", "https://SITE.example/page"}}}), value(nullptr));
  EXPECT_TRUE(store.visits().count(History::visitKey(kPage)));
  EXPECT_EQ(ask("deleteUrl", {{{"url", kPage}}}), value(nullptr));
  EXPECT_FALSE(store.visits().count(History::visitKey(kPage)));
  EXPECT_TRUE(hiddenRoot("site.example"));
  EXPECT_EQ(ask("deleteUrl", {{{"url", rootURL}}}), value(nullptr));
  EXPECT_FALSE(hiddenRoot("site.example"));
  EXPECT_TRUE(store.visits().count(History::visitKey("https://site.example/other")));
  ASSERT_TRUE(hiddenRoot("other.example"));
  EXPECT_EQ(ask("deleteUrl", {{{"url", kDocs}}}), value(nullptr));
  EXPECT_FALSE(hiddenRoot("other.example")) << "nothing of the site is left to keep its root record";

  // By time: only a start means up to 1970, so nothing; a span takes listed and hidden records alike.
  const double oldMs = trace(kOld).last * 1000;
  const std::size_t withOld = keys();
  EXPECT_EQ(ask("deleteRange", {{{"startTime", 0}}}), value(nullptr));
  EXPECT_EQ(keys(), withOld);
  ASSERT_TRUE(hiddenRoot("old.example"));
  // The span runs from 1799999999999 to 1800000000001, far before Third at 1800172920000, which
  // therefore stays.
  EXPECT_EQ(ask("deleteRange", {{{"startTime", oldMs - 1}, {"endTime", oldMs + 1}}}), value(nullptr));
  EXPECT_FALSE(store.visits().count(History::visitKey(kOld)));
  EXPECT_FALSE(hiddenRoot("old.example")) << "the old visit's site record went with it";
  EXPECT_TRUE(store.visits().count(History::visitKey(kThird)));

  EXPECT_EQ(ask("deleteAll"), value(nullptr));
  EXPECT_TRUE(store.visits().empty());
  // Starting at 0 keeps the default time window from being the reason for an empty reply.
  EXPECT_EQ(ask("search", {{{"startTime", 0}}}), value(json::array()));
}

}  // namespace
}  // namespace tolva
