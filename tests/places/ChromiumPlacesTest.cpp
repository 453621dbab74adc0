#include <gtest/gtest.h>

#include "ChromiumFixture.h"
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "TempDir.h"
#include "core/ManualClock.h"
#include "places/Bookmarks.h"
#include "places/ChromiumPlaces.h"
#include "places/PlaceText.h"
#include "platform/ChromiumSource.h"
#include "platform/CopiedDatabase.h"

#include <TolvaPaths.h>

using namespace tolva;
namespace fs = std::filesystem;

namespace {

const fs::path fixture = fs::path(TOLVA_TEST_FIXTURES) / "chromium" / "profile";

// A home with the fixture profile as Chromium's, under the config folder.
struct Machine {
  test::TempDir dir;
  fs::path config = dir / "config";
  fs::path home = dir / "home";
  Machine() {
    fs::create_directories(config);
    fs::create_directories(home);
    fs::copy(fixture, config / "chromium", fs::copy_options::recursive);
  }
  ChromiumSource chromium() const {
    auto found = ChromiumSource::available(config, home);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? ChromiumSource{} : found[0];
  }
};

const bool privateRuntime = tolva::test::usePrivateRuntimeDir();

std::vector<std::string> leftovers() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(CopiedDatabase::parent(), ec))
    if (entry.path().filename().string().rfind("tolva-import-", 0) == 0) out.push_back(entry.path());
  return out;
}

std::vector<std::string> titles(const std::vector<Bookmark>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.title);
  return out;
}

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "";
}

}  // namespace

// Browsers are found at their Linux places; a profile is a visible folder with saved logins, named as
// "Local State" names it.
TEST(ChromiumSources, FoundAtTheirPlacesWithTheirProfiles) {
  Machine m;
  const ChromiumSource chromium = m.chromium();
  EXPECT_EQ(chromium.name, "Chromium");
  EXPECT_EQ(chromium.application, "chromium");
  const auto profiles = chromium.profiles();
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].name, "Your Chromium");
  EXPECT_EQ(profiles[0].folder.filename(), "Default");
  EXPECT_EQ(profiles[1].name, "Person 1");

  touch(m.config / "chromium/.Hidden/Login Data");
  touch(m.config / "chromium/NoLogins/History");
  touch(m.config / "chromium/Profile 7/Login Data");
  EXPECT_EQ(m.chromium().profiles().size(), 3u) << "only Profile 7 is added";
  EXPECT_EQ(m.chromium().profiles()[2].name, "Profile 7");

  touch(m.home / ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/Default/Login Data");
  touch(m.home / "snap/chromium/common/chromium/Default/Login Data");  // Chromium is found first in config
  touch(m.config / "vivaldi/Default/Bookmarks");                         // no saved logins: no profile
  auto found = ChromiumSource::available(m.config, m.home);
  std::vector<std::string> names;
  for (auto& s : found) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Brave", "Chromium"}));
  EXPECT_EQ(found[1].folder, m.config / "chromium");
}

TEST(ChromiumSources, TimesFrom1601) {
  struct Case {
    long long micro;
    double seconds;
  };
  for (auto c : {Case{13380000000000000LL, 1735526400.0}, Case{11644473600000000LL, 0.0},
                 Case{13380000000500000LL, 1735526400.5}})
    EXPECT_DOUBLE_EQ(ChromiumSource::secondsSince1970(c.micro), c.seconds) << c.micro;
}

// The bar's nodes stand at the top; other and mobile roots come as folders; scripts and files are
// dropped, an empty folder stays, an untitled link takes its address's short title.
TEST(ChromiumPlaces, BookmarksOfEveryProfile) {
  Machine m;
  const auto nodes = ChromiumPlaces::bookmarks(m.chromium());
  ASSERT_EQ(titles(nodes), (std::vector<std::string>{"Alpha home", "Reading", "Empty", nodes[3].title, "Other",
                                                      "Mobile", "Gamma"}));
  EXPECT_EQ(nodes[0].url, "http://alpha.example/");
  EXPECT_EQ(titles(*nodes[1].children), std::vector<std::string>{"Beta start"}) << "the bookmarklet is dropped";
  EXPECT_TRUE(nodes[2].isFolder());
  EXPECT_TRUE(nodes[2].children->empty());
  EXPECT_EQ(nodes[3].url, "https://epsilon.example/untitled");
  EXPECT_FALSE(nodes[3].title.empty());
  EXPECT_EQ(titles(*nodes[4].children), std::vector<std::string>{"Delta"}) << "the file link is dropped";
  EXPECT_EQ((*nodes[5].children)[0].url, "http://gamma.example/deep");
  EXPECT_EQ(Bookmarks::count(nodes), 6u);
  for (const auto& url : Bookmarks::allURLs(nodes)) EXPECT_TRUE(ChromiumPlaces::webAddress(url)) << url;
}

TEST(ChromiumPlaces, BookmarksFileThatIsNotOne) {
  test::TempDir dir;
  for (const char* text : {"", "[]", "{\"roots\": 3}", "not json"}) {
    std::ofstream(dir / "Bookmarks") << text;
    EXPECT_FALSE(ChromiumPlaces::bookmarksIn(dir / "Bookmarks")) << text;
  }
  std::ofstream(dir / "Bookmarks") << R"({"roots": {"bookmark_bar": {"children": [
      {"type": "url", "name": "ok", "url": "https://ok.example/"}, {"type": "url", "name": "x"},
      {"type": "separator"}, {"name": "no type"}, {"type": "url", "name": "data", "url": "data:text/html,hi"},
      {"type": "url", "name": "page", "url": "chrome://settings"}]},
      "other": {"children": []}, "synced": {"children": "nonsense"}}})";
  auto read = ChromiumPlaces::bookmarksIn(dir / "Bookmarks");
  ASSERT_TRUE(read);
  EXPECT_EQ(titles(*read), std::vector<std::string>{"ok"}) << "no empty Other or Mobile folder";
}

// Another program's folder may hold anything: a FIFO in place of "Local State", the saved logins, the
// bookmarks or the history holds nothing up, the profile is still offered, what can be read still is,
// and the profiles whose files could not be read are counted.
TEST(ChromiumPlaces, FifosInTheProfileHoldNothingUp) {
  Machine m;
  const auto profile = m.config / "chromium" / "Default";
  for (const auto& file : {m.config / "chromium" / "Local State", profile / "Bookmarks", profile / "History",
                           profile / "Login Data"}) {
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
  }
  const auto profiles = m.chromium().profiles();
  ASSERT_EQ(profiles.size(), 2u);
  EXPECT_EQ(profiles[0].folder.filename(), "Default");
  EXPECT_FALSE(ChromiumPlaces::bookmarksIn(profile / "Bookmarks"));
  EXPECT_FALSE(ChromiumPlaces::placesIn(profile / "History", 100, 1.8e9));
  int unread = 0;
  EXPECT_EQ(ChromiumPlaces::bookmarks(m.chromium(), &unread).size(), 1u) << "the second profile's";
  EXPECT_EQ(unread, 1);
  unread = 0;
  EXPECT_EQ(ChromiumPlaces::history(m.chromium(), 100, &unread).size(), 1u);
  EXPECT_EQ(unread, 1);
  EXPECT_TRUE(leftovers().empty());
}

// A second import from the same browser replaces only the folder the earlier one made.
TEST(ChromiumPlaces, SecondImportReplacesOnlyItsOwnFolder) {
  Machine m;
  test::TempDir dir;
  ManualClock clock;
  Bookmarks store(dir / "bookmarks.json");
  store.insert(Bookmark::folder("Chromium", {Bookmark::link("Mine", "https://mine.example/")}), std::nullopt);
  const auto nodes = ChromiumPlaces::bookmarks(m.chromium());
  store.merge(nodes, "Chromium");
  store.merge(nodes, "Chromium");
  const auto& roots = store.roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_FALSE(roots[0].importedFrom) << "the person's own folder of that name stays";
  EXPECT_EQ((*roots[0].children)[0].title, "Mine");
  EXPECT_EQ(roots[1].importedFrom, "Chromium");
  EXPECT_EQ(Bookmarks::count(*roots[1].children), 6u);
}

// Visible visited pages of both profiles, newest first, with counts and titles, dated in our epoch.
TEST(ChromiumPlaces, HistoryWithCountsAndTitles) {
  Machine m;
  const auto places = ChromiumPlaces::history(m.chromium(), 3000);
  ASSERT_GE(places.size(), 4u);
  std::map<std::string, ChromiumPlaces::Place> byUrl;
  for (size_t i = 0; i < places.size(); ++i) {
    byUrl[places[i].url] = places[i];
    if (i) EXPECT_GE(places[i - 1].last, places[i].last) << "newest first";
    EXPECT_GT(places[i].last, 1.7e9);
    EXPECT_LT(places[i].last, 2.1e9);
  }
  EXPECT_EQ(byUrl["http://alpha.example/"].count, 3);
  EXPECT_EQ(byUrl["http://alpha.example/"].title, "Alpha home");
  EXPECT_EQ(byUrl["http://alpha.example/news"].count, 2);
  EXPECT_EQ(byUrl["http://beta.example/start"].title, "Beta start");
  EXPECT_TRUE(byUrl.count("http://gamma.example/")) << "the second profile's pages too";
  EXPECT_EQ(ChromiumPlaces::history(m.chromium(), 2).size(), 2u);
  EXPECT_TRUE(leftovers().empty());
}

// Rows that are hidden, unvisited, of other schemes or undated are handled one by one.
TEST(ChromiumPlaces, HistoryRowsTable) {
  test::TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db,
               "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
               "last_visit_time INTEGER, hidden INTEGER);"
               "INSERT INTO urls(url,title,visit_count,last_visit_time,hidden) VALUES"
               "('https://a.example/','A',0,13380000000000000,0),"
               "('https://b.example/','B',2,13380000000000000,1),"
               "('javascript:alert(1)','J',5,13380000000000000,0),"
               "('file:///etc/passwd','F',5,13380000000000000,0),"
               "('https://c.example/',NULL,1,0,0),"
               "('http://d.example/x','D',-4,13380000000000000,0)",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto places = ChromiumPlaces::placesIn(dir / "History", 10, 42.0);
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 1u) << "only c.example; d.example's count is not above 0";
  EXPECT_EQ((*places)[0], (ChromiumPlaces::Place{"https://c.example/", "", 1, 42.0}));
  EXPECT_FALSE(ChromiumPlaces::placesIn(dir / "missing", 10, 0));
  std::ofstream(dir / "garbage") << "not a database at all, not at all, not at all";
  EXPECT_FALSE(ChromiumPlaces::placesIn(dir / "garbage", 10, 0));
  EXPECT_TRUE(leftovers().empty());
}

// Another browser's columns may hold anything: a title of megabytes is cut to what a visited page keeps, an
// address longer than one is left out, a count past 32 bits comes whole and a count past any use is held.
TEST(ChromiumPlaces, OversizedRowsAreHeldToThePlaceBounds) {
  test::TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                         "last_visit_time INTEGER, hidden INTEGER);"
                         "INSERT INTO urls(url,title,visit_count,last_visit_time,hidden) VALUES"
                         "('https://long.example/', 'ж' || printf('%.*c', 10000000, 'a'), 1, 3, 0),"
                         "('https://long.example/' || printf('%.*c', 9000, 'p'), 'Long address', 1, 2, 0),"
                         "('https://many.example/', 'Many', 5000000000, 1, 0),"
                         "('https://most.example/', 'Most', 9223372036854775807, 0, 0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  auto places = ChromiumPlaces::placesIn(dir / "History", 10, 0);
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 3u) << "the long address is left out";
  EXPECT_EQ((*places)[0].url, "https://long.example/");
  EXPECT_EQ((*places)[0].title, "ж" + std::string(PlaceText::titleLimit - 1, 'a'));
  EXPECT_EQ((*places)[1].count, 5000000000);
  EXPECT_EQ((*places)[2].count, PlaceText::countLimit);
  EXPECT_TRUE(leftovers().empty());
}

// The same bounds for another browser's bookmarks.
TEST(ChromiumPlaces, OversizedBookmarksAreHeldToThePlaceBounds) {
  test::TempDir dir;
  const std::string huge(10'000'000, 'b');
  nlohmann::json document = {
      {"roots",
       {{"bookmark_bar",
         {{"children",
           {{{"type", "url"}, {"name", huge}, {"url", "https://long.example/"}},
            {{"type", "url"}, {"name", "Long address"}, {"url", "https://long.example/" + std::string(9000, 'p')}},
            {{"type", "folder"}, {"name", huge}, {"children", nlohmann::json::array()}}}}}}}}};
  std::ofstream(dir / "Bookmarks") << document.dump();
  auto read = ChromiumPlaces::bookmarksIn(dir / "Bookmarks");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].title, std::string(PlaceText::titleLimit, 'b'));
  EXPECT_EQ((*read)[1].title, std::string(PlaceText::titleLimit, 'b'));
  EXPECT_FALSE((*read)[1].url);
}

// A title holding a NUL comes in whole: what follows the NUL is part of it, the NUL shown as a replacement
// character.
TEST(ChromiumPlaces, ATitleIsReadPastANul) {
  test::TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                         "last_visit_time INTEGER, hidden INTEGER);"
                         "INSERT INTO urls(url,title,visit_count,last_visit_time,hidden) VALUES"
                         "('https://a.example/','report' || char(0) || '.exe',1,13380000000000000,0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto places = ChromiumPlaces::placesIn(dir / "History", 10, 42.0);
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 1u);
  EXPECT_EQ((*places)[0].title, "report\xEF\xBF\xBD.exe");
}

// The other browser may hold its database locked while it runs: the copy is read all the same.
TEST(ChromiumPlaces, LockedDatabaseStillImports) {
  Machine m;
  const fs::path history = m.config / "chromium/Default/History";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE urls SET title = title;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3* other = nullptr;
  sqlite3_open_v2(history.c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
  EXPECT_NE(sqlite3_exec(other, "SELECT count(*) FROM urls", nullptr, nullptr, nullptr), SQLITE_OK)
      << "the original cannot be read in place";
  sqlite3_close(other);
  auto places = ChromiumPlaces::placesIn(history, 10, 0);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_TRUE(places);
  EXPECT_EQ(places->size(), 3u);
  EXPECT_TRUE(leftovers().empty());
}

// Copies live in a private folder, each file made by us alone, and are gone afterwards.
TEST(ChromiumPlaces, CopiesArePrivateAndGone) {
  Machine m;
  fs::path folder;
  {
    CopiedDatabase copy(m.config / "chromium/Default/History");
    ASSERT_TRUE(copy.db()) << copy.error();
    folder = copy.folder();
    EXPECT_EQ(folder.parent_path(), CopiedDatabase::parent());
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((folder / "copy.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(folder));
  {
    CopiedDatabase missing(m.config / "chromium/Default/Nothing");
    EXPECT_FALSE(missing.db());
    folder = missing.folder();
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(leftovers().empty());
}

// One icon per host, the widest stored; a page without its own icon takes its site's root page's.
TEST(ChromiumPlaces, IconsByHost) {
  Machine m;
  const auto icons = ChromiumPlaces::icons({"http://alpha.example/news", "http://ALPHA.example/", "http://beta.example/start",
                                            "http://gamma.example/never-seen", "mailto:x@y", "http://nothing.example/"},
                                           m.chromium(), 400);
  ASSERT_EQ(icons.size(), 3u);
  for (const char* host : {"alpha.example", "beta.example", "gamma.example"}) {
    ASSERT_TRUE(icons.count(host)) << host;
    EXPECT_EQ(icons.at(host).substr(0, 4), "\x89PNG") << host;
    EXPECT_GT(icons.at(host).size(), 60u);
  }
  EXPECT_EQ(ChromiumPlaces::icons({"http://alpha.example/", "http://beta.example/start"}, m.chromium(), 1).size(), 1u);
  EXPECT_TRUE(leftovers().empty());
}

// A running browser's database in write-ahead mode: rows still only in the log come with the copy.
TEST(ChromiumPlaces, RowsStillInTheWriteAheadLogAreRead) {
  test::TempDir dir;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "History").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                         "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER, "
                         "last_visit_time INTEGER, hidden INTEGER);"
                         "INSERT INTO urls(url,title,visit_count,last_visit_time,hidden) VALUES"
                         "('https://wal.example/','In the log',2,13380000000000000,0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(fs::exists(dir / "History-wal"));
  auto places = ChromiumPlaces::placesIn(dir / "History", 10, 0);
  sqlite3_close(db);
  ASSERT_TRUE(places);
  ASSERT_EQ(places->size(), 1u);
  EXPECT_EQ((*places)[0].title, "In the log");
  EXPECT_TRUE(leftovers().empty());
}

namespace chromium_places_test {

// The other browser part-way through a transaction: pages it changed are already in the file, their old
// contents in the journal beside it. Rolled back when the connection goes.
std::shared_ptr<sqlite3> writing(const fs::path& history) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA cache_size = 1; BEGIN; DELETE FROM urls; CREATE TABLE filler(x);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                         " INSERT INTO filler SELECT randomblob(3000) FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  return std::shared_ptr<sqlite3>(db, [](sqlite3* db) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
}

std::string bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace chromium_places_test

// A transaction the other browser has not committed is rolled back in the copy: the committed history
// is read, and the browser's own files stay exactly as they were.
TEST(ChromiumPlaces, HistoryBeingWrittenIsReadAsCommitted) {
  Machine m;
  const fs::path history = m.config / "chromium/Default/History";
  const auto held = chromium_places_test::writing(history);
  const fs::path journal = fs::path(history) += "-journal";
  ASSERT_TRUE(fs::exists(journal));
  const std::string file = chromium_places_test::bytes(history), journalBytes = chromium_places_test::bytes(journal);
  auto places = ChromiumPlaces::placesIn(history, 10, 0);
  ASSERT_TRUE(places);
  EXPECT_EQ(places->size(), 3u);
  EXPECT_EQ(chromium_places_test::bytes(history), file);
  EXPECT_EQ(chromium_places_test::bytes(journal), journalBytes);
  EXPECT_TRUE(leftovers().empty());
}

// A journal can name a further file for SQLite to open and delete once it is rolled back: such a journal
// comes from elsewhere, so the database is not read and that file stays.
TEST(ChromiumPlaces, AJournalNamingAnotherFileIsRefused) {
  Machine m;
  const fs::path writing = m.config / "chromium/Default/History";
  const auto held = chromium_places_test::writing(writing);
  const fs::path history = m.dir / "elsewhere" / "History";
  fs::create_directories(history.parent_path());
  fs::copy_file(writing, history);
  fs::copy_file(fs::path(writing) += "-journal", fs::path(history) += "-journal");
  const fs::path victim = m.dir / "victim";
  std::ofstream(victim) << "the person's own file";
  const std::string name = victim.string();
  std::string tail(4, '\0');
  tail += name;
  auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::uint32_t sum = 0;
  for (unsigned char c : name) sum += c;
  tail += be32(static_cast<std::uint32_t>(name.size())) + be32(sum) + "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7";
  std::ofstream(fs::path(history) += "-journal", std::ios::binary | std::ios::app) << tail;
  EXPECT_FALSE(ChromiumPlaces::placesIn(history, 10, 0));
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(leftovers().empty());
}
