#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/ManualClock.h"
#include "core/WriteQueue.h"
#include "places/History.h"
#include "places/PlaceText.h"

using namespace tolva;
namespace fs = std::filesystem;

namespace {

class HistoryFixture : public ::testing::Test {
 protected:
  test::TempDir dir;
  ManualClock clock{1.8e9};
  fs::path file = dir / "history.json";
  History history{file, clock};

  nlohmann::json written() {
    WriteQueue::shared().flush();
    auto text = AtomicFile::read(file);
    if (!text) return nullptr;
    return nlohmann::json::parse(*text);
  }
  const History::Visit* at(const std::string& key) {
    auto it = history.visits().find(key);
    return it == history.visits().end() ? nullptr : &it->second;
  }
};

}  // namespace

TEST(HistoryKey, ShortFormLowerCasedWithQueryAsItStands) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.Example.com/A?Q=1", "example.com/a?Q=1"},
      {"http://example.com/", "example.com"},
      {"https://example.com", "example.com"},
      {"https://example.com/a#frag", "example.com/a"},
      {"https://example.com/?", "example.com?"},
      {"https://example.com/p?q=a", "example.com/p?q=a"},
      {"http://localhost:8080/x", "localhost/x"},
  };
  for (const auto& [url, key] : cases) EXPECT_EQ(History::visitKey(url), key) << url;
}

TEST_F(HistoryFixture, APageAlsoCountsItsSiteRootOnTheSchemeAndPortItWasReachedOn) {
  history.record("https://www.example.com/news", "News");
  ASSERT_NE(at("example.com"), nullptr);
  EXPECT_EQ(at("example.com")->url, "https://example.com/");
  EXPECT_EQ(at("example.com")->title, "");
  EXPECT_EQ(at("example.com")->count, 1);
  ASSERT_NE(at("example.com/news"), nullptr);
  EXPECT_EQ(at("example.com/news")->url, "https://www.example.com/news");
  EXPECT_EQ(at("example.com/news")->count, 1);

  auto listed = history.traces("");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].key, "example.com/news");

  history.record("https://example.com/", "Example");
  EXPECT_EQ(at("example.com")->count, 2);
  EXPECT_EQ(at("example.com")->title, "Example");
  EXPECT_EQ(at("example.com")->url, "https://example.com/");
  EXPECT_EQ(history.traces("").size(), 2u);

  // A local server's root stays reachable: its scheme and port are kept.
  history.record("http://127.0.0.1:8080/app/page", "App");
  ASSERT_NE(at("127.0.0.1"), nullptr);
  EXPECT_EQ(at("127.0.0.1")->url, "http://127.0.0.1:8080/");
  history.record("http://[::1]:3000/x", "V6");
  ASSERT_NE(at("::1"), nullptr);
  EXPECT_EQ(at("::1")->url, "http://[::1]:3000/");
}

TEST_F(HistoryFixture, TitlesCountsAndKeys) {
  history.record("https://a.example/p", "First");
  history.record("https://a.example/p#other", "");
  EXPECT_EQ(at("a.example/p")->title, "First");
  EXPECT_EQ(at("a.example/p")->count, 2);
  history.retitle("https://a.example/p", "");
  EXPECT_EQ(at("a.example/p")->title, "First");
  history.retitle("https://a.example/p", "Second");
  EXPECT_EQ(at("a.example/p")->title, "Second");
  history.retitle("https://never.example/x", "Ghost");
  EXPECT_EQ(at("never.example/x"), nullptr);

  history.record("https://a.example/s?q=a", "A");
  history.record("https://a.example/s?q=b", "B");
  EXPECT_NE(at("a.example/s?q=a"), nullptr);
  EXPECT_NE(at("a.example/s?q=b"), nullptr);

  const size_t before = history.visits().size();
  for (const char* url : {"file:///etc/passwd", "about:blank", "data:text/plain,x", "ftp://a.example/x", "nonsense"})
    history.record(url, "T");
  EXPECT_EQ(history.visits().size(), before);
}

TEST_F(HistoryFixture, PasswordsInAddressesAreNeverStored) {
  history.record("https://ann:s3cret@w.example/inbox?x=1#top", "Inbox");
  history.absorb("https://bob:hunter2@w.example/other", "Other", 1, clock.wallNow());
  ASSERT_NE(at("w.example/inbox?x=1"), nullptr);
  EXPECT_EQ(at("w.example/inbox?x=1")->url, "https://ann@w.example/inbox?x=1#top");
  EXPECT_EQ(at("w.example/other")->url, "https://bob@w.example/other");
  history.flush();
  WriteQueue::shared().flush();
  auto text = AtomicFile::read(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("s3cret"), std::string::npos);
  EXPECT_EQ(text->find("hunter2"), std::string::npos);
}

TEST_F(HistoryFixture, ImportAddsCountsKeepsTheLaterDateAndTitle) {
  history.record("https://b.example/doc", "Mine");
  double recorded = at("b.example/doc")->last;
  history.flush();
  history.absorb("https://b.example/doc", "Theirs", 5, recorded - 86400);
  history.absorb("https://b.example/doc", "Theirs", 5, recorded - 86400);
  EXPECT_EQ(at("b.example/doc")->count, 11);
  EXPECT_EQ(at("b.example/doc")->last, recorded);
  EXPECT_EQ(at("b.example/doc")->title, "Mine");
  history.absorb("https://c.example/new", "Imported", 3, recorded + 100);
  EXPECT_EQ(at("c.example/new")->count, 3);
  EXPECT_EQ(at("c.example/new")->last, recorded + 100);
  history.absorb("chrome://settings", "No", 1, recorded);
  EXPECT_EQ(at("chrome://settings"), nullptr);
  EXPECT_FALSE(history.saving());  // the importer saves once at the end
}

// One rule for every way a place comes in: a visited page, a new title, an import and the file itself keep
// a title of at most PlaceText::titleLimit characters, leave out an address longer than a page may keep, and
// add counts without running past PlaceText::countLimit.
TEST_F(HistoryFixture, EveryWayInHoldsTitlesAddressesAndCountsToTheirBounds) {
  const std::string huge(10'000'000, 't');
  const std::string held(PlaceText::titleLimit, 't');
  const std::string longAddress = "https://long.example/" + std::string(PlaceText::addressLimit, 'p');
  history.record("https://visited.example/a", huge);
  history.record("https://retitled.example/a", "Short");
  history.retitle("https://retitled.example/a", huge);
  history.absorb("https://imported.example/a", huge, 5'000'000'000, 1.7e9);
  history.absorb("https://imported.example/a", "", PlaceText::countLimit, 1.7e9);
  history.record(longAddress, "Long");
  history.absorb(longAddress, "Long", 1, 1.7e9);
  EXPECT_EQ(at("visited.example/a")->title, held);
  EXPECT_EQ(at("retitled.example/a")->title, held);
  EXPECT_EQ(at("imported.example/a")->title, held);
  EXPECT_EQ(at("imported.example/a")->count, PlaceText::countLimit);
  for (const auto& [key, visit] : history.visits()) EXPECT_LE(visit.url.size(), PlaceText::addressLimit) << key;
  // A title cut inside a character keeps whole characters only; text that is no UTF-8 is replaced.
  EXPECT_EQ(PlaceText::title(std::string(PlaceText::titleLimit - 1, 'x') + "жж"),
            std::string(PlaceText::titleLimit - 1, 'x') + "ж");
  EXPECT_EQ(PlaceText::title(std::string("a\xff\0b", 4)), "a\uFFFD\uFFFDb");

  // A file written before the bounds comes back within them.
  nlohmann::json file = nlohmann::json::array(
      {{{"url", "https://old.example/"}, {"key", "old.example"}, {"title", huge}, {"count", 5'000'000'000}, {"last", 1}},
       {{"url", longAddress}, {"key", "long.example"}, {"title", "Long"}, {"count", 1}, {"last", 1}}});
  auto decoded = History::decode(file);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 1u);
  EXPECT_EQ((*decoded)[0].title, held);
  EXPECT_EQ((*decoded)[0].count, 5'000'000'000);
}

TEST_F(HistoryFixture, VisitsAreWrittenOnceAfterTheDelayWithDatesFrom2001) {
  int changes = 0;
  history.changed.connect([&] { ++changes; });
  history.record("https://d.example/", "D");
  clock.advance(0.5);
  history.record("https://d.example/", "D");
  EXPECT_EQ(changes, 2);
  clock.advance(0.9);
  EXPECT_TRUE(written().is_null());
  clock.advance(0.1);
  auto doc = written();
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["count"], 2);
  EXPECT_EQ(doc[0]["key"], "d.example");
  // The second visit, 1.0 s ago, in seconds since 2001-01-01.
  EXPECT_DOUBLE_EQ(doc[0]["last"].get<double>(), clock.wallNow() - 1.0 - 978307200.0);
  EXPECT_FALSE(history.saving());
}

TEST_F(HistoryFixture, ClearAndForgetAreWrittenAtOnce) {
  history.record("https://e.example/one", "One");
  history.record("https://e.example/two", "Two");
  history.forget("e.example/one");
  auto doc = written();
  ASSERT_TRUE(doc.is_array());
  EXPECT_EQ(doc.size(), 2u);  // the root and /two
  for (const auto& entry : doc) EXPECT_NE(entry["key"], "e.example/one");
  EXPECT_FALSE(history.saving());

  int changes = 0;
  history.changed.connect([&] { ++changes; });
  history.forget("not.stored");
  EXPECT_EQ(changes, 1);
  history.clear();
  EXPECT_EQ(written(), nlohmann::json::array());
  EXPECT_TRUE(history.visits().empty());
}

TEST_F(HistoryFixture, FlushWritesAWaitingSaveNow) {
  history.record("https://f.example/", "F");
  ASSERT_TRUE(history.saving());
  history.flush();
  EXPECT_FALSE(history.saving());
  EXPECT_EQ(written().size(), 1u);
}

TEST_F(HistoryFixture, AWaitingSaveIsWrittenWhenTheStoreGoes) {
  auto other = dir / "other.json";
  {
    History brief{other, clock};
    brief.record("https://g.example/", "G");
    ASSERT_TRUE(brief.saving());
  }
  WriteQueue::shared().flush();
  auto text = AtomicFile::read(other);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("g.example"), std::string::npos);
}

TEST_F(HistoryFixture, TheFileKeepsTheHeaviestEntries) {
  const double now = clock.wallNow();
  // Ten visits sixty days ago (weight about 1.35) outweigh one visit today (weight 1).
  history.absorb("https://old.example/", "Old", 10, now - 60 * 86400);
  history.absorb("https://future.example/", "Future", 3, now + 86400);
  for (int i = 0; i < 2498; ++i)
    history.absorb("https://many.example/p" + std::to_string(i), "P", 1, now - (i < 2 ? 0 : 86400));
  history.save();
  clock.advance(History::saveDelay);
  auto doc = written();
  ASSERT_EQ(doc.size(), History::cap);
  EXPECT_EQ(doc[0]["key"], "future.example");  // a future date weighs its whole count: 3
  EXPECT_EQ(doc[1]["key"], "old.example");
  std::set<std::string> keys;
  for (const auto& entry : doc) keys.insert(entry["key"]);
  EXPECT_TRUE(keys.count("many.example/p0"));
  EXPECT_TRUE(keys.count("many.example/p1"));
  EXPECT_EQ(history.visits().size(), 2500u);  // memory keeps everything until quit

  History::Visit future{"u", "k", "", 4, now + 10};
  EXPECT_DOUBLE_EQ(History::weight(future, now), 4.0);
  History::Visit month{"u", "k", "", 2, now - 30 * 86400};
  EXPECT_NEAR(History::weight(month, now), 2 * std::exp(-1.0), 1e-12);
}

TEST_F(HistoryFixture, LoadingMergesEntriesThatShareAKey) {
  // Both addresses give the key "g.example/a"; the stored keys are stale and recomputed.
  const double t = 800000000.0;
  nlohmann::json doc = nlohmann::json::array({
      {{"url", "https://www.g.example/a"}, {"key", "old"}, {"title", "Older"}, {"count", 2}, {"last", t}},
      {{"url", "http://g.example/a#x"}, {"key", "stale"}, {"title", "Newer"}, {"count", 3}, {"last", t + 10}},
      {{"url", "::not a url::"}, {"key", "kept"}, {"title", "Odd"}, {"count", 1}, {"last", t}},
  });
  ASSERT_TRUE(AtomicFile::write(file, doc.dump()));
  int changes = 0;
  history.changed.connect([&] { ++changes; });
  history.load();
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(history.visits().size(), 2u);
  ASSERT_NE(at("g.example/a"), nullptr);
  EXPECT_EQ(at("g.example/a")->count, 5);
  EXPECT_EQ(at("g.example/a")->title, "Newer");
  EXPECT_EQ(at("g.example/a")->url, "http://g.example/a#x");
  EXPECT_DOUBLE_EQ(at("g.example/a")->last, t + 10 + 978307200.0);
  ASSERT_NE(at("kept"), nullptr);
  EXPECT_TRUE(history.traces("").size() == 1u);  // an address that does not parse is never listed
}

TEST_F(HistoryFixture, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
  const std::string bad[] = {
      R"([{"url":"https://h.example/","key":"h.example","count":1,"last":1}])",  // no title
      R"([{"url":"https://h.example/","key":"h.example","title":"T","count":"1","last":1}])",
      R"({"url":"https://h.example/"})",
      "[{not json",
  };
  for (const auto& text : bad) {
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
    ASSERT_TRUE(AtomicFile::write(file, text));
    History fresh{file, clock};
    int changes = 0;
    fresh.changed.connect([&] { ++changes; });
    fresh.load();
    EXPECT_TRUE(fresh.visits().empty()) << text;
    EXPECT_EQ(changes, 0) << text;
    EXPECT_FALSE(fs::exists(file)) << text;
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().find("unreadable") != std::string::npos) ++aside;
    EXPECT_EQ(aside, 1) << text;
  }
}

TEST_F(HistoryFixture, RecentIsTheEightNewestAndFollowsChanges) {
  for (int i = 0; i < 20; ++i) {
    history.record("https://r.example/p" + std::to_string(i), "P" + std::to_string(i));
    clock.advance(1);
  }
  auto recent = history.recent();
  ASSERT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent[0].key, "r.example/p19");
  EXPECT_EQ(recent[7].key, "r.example/p12");
  history.forget("r.example/p19");
  EXPECT_EQ(history.recent()[0].key, "r.example/p18");
}

TEST_F(HistoryFixture, TracesMatchKeyOrTitleInAnyCase) {
  history.record("https://s.example/Docs", "Release Notes");
  history.record("https://t.example/other", "");
  EXPECT_EQ(history.traces("  RELEASE ").size(), 1u);
  EXPECT_EQ(history.traces("s.example/docs").size(), 1u);
  EXPECT_EQ(history.traces("t.example/other")[0].title, "");
  EXPECT_TRUE(history.traces("nothing-here").empty());
}
