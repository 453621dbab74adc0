/*
 * Runs real list updates against a local test server with a hand-driven clock and checks what they
 * leave behind. The fixture points the base address at the server and builds the shield first,
 * because the updater works on it. An update is asynchronous: its callback fires while the test
 * loop runs, and the shield's compiled signal is a separate event to wait for. The schedule tests
 * put a time into the settings, move the clock and look at whether an update has started.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "CaseName.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "shield/FilterLists.h"
#include "shield/ListAssembly.h"
#include "shield/Shield.h"

namespace tolva {
namespace {

class FilterListsFixture : public ::testing::Test {
 protected:
  // Declaration order matters here: the folder and the settings file are built from dir, so it has
  // to come first. Destruction runs the other way, so lists goes before the shield, settings and
  // clock it was given by reference.
  test::TempDir dir;
  std::filesystem::path folder = dir / "Shield";
  Defaults defaults{dir / "defaults.json"};
  ManualClock clock{1.8e9};
  test::TestServer server;
  std::unique_ptr<Shield> shield;
  std::unique_ptr<FilterLists> lists;

  void SetUp() override {
    std::filesystem::create_directories(folder);
    // An update reads this setting when it runs rather than keeping the value from construction,
    // which is why a test can still replace it after SetUp.
    defaults.set(FilterLists::baseKey, server.url("/"));
    shield = std::make_unique<Shield>(defaults, folder, std::nullopt);
    lists = std::make_unique<FilterLists>(defaults, *shield, folder, clock);
  }
  // The texts mix lines that become rules with lines that do not. Headers, titles and comments
  // give nothing, and neither do the $popup and $csp blocks of the filters list, which leaves that
  // list with one rule, its exception.
  void serveAll() {
    server.file("/uAssetsCDN/thirdparties/easylist.txt", "text/plain",
                "[Adblock Plus 2.0]\n! Title: EasyList\n||ads.site.test^\n##.ad-banner\nsite.test##.sponsor\n");
    server.file("/uAssetsCDN/thirdparties/easyprivacy.txt", "text/plain",
                "||track.site.test^$third-party\n/pixel.gif?\n||ads.site.test^\n");
    server.file("/uAssetsCDN/filters/filters.min.txt", "text/plain",
                "||pop.site.test^$popup\n||x.site.test^$csp=script-src 'none'\n@@||cdn.site.test^$script\n");
    server.file("/uAssetsCDN/filters/badware.min.txt", "text/plain", "||bad.site.test^$all\n");
    // ublock-privacy answers 404
    server.file("/uAssetsCDN/filters/quick-fixes.min.txt", "text/plain", "! nothing today\n");
    // The line ends in CR LF and still has to count as one rule.
    server.file("/uAssetsCDN/filters/unbreak.min.txt", "text/plain", "@@||site.test/ads.js$script\r\n");
  }
  // Returns false if the callback has not come within the 60 second limit, so callers assert on
  // the result before they look at files or settings.
  bool updateAndWait() {
    bool done = false;
    lists->update([&] { done = true; });
    return test::TestLoop::runUntil([&] { return done; }, 60);
  }
};

TEST_F(FilterListsFixture, AnUpdateWritesTheListAndItsCountsAndShieldCompilesIt) {
  serveAll();
  bool compiled = false;
  // Connected before the update starts so that the signal cannot be missed.
  shield->compiled.connect([&] { compiled = true; });
  ASSERT_TRUE(updateAndWait());
  EXPECT_FALSE(lists->updating());
  ASSERT_TRUE(lists->lastError());
  // rfind with position 0 tests for a prefix. One missing list leaves an error behind, and the
  // lists fetched after it do not clear it.
  EXPECT_EQ(lists->lastError()->rfind("ublock-privacy: ", 0), 0u) << *lists->lastError();
  EXPECT_NE(lists->lastError()->find("404"), std::string::npos);
  EXPECT_EQ(server.hits("/uAssetsCDN/filters/unbreak.min.txt"), 1);  // the others still came

  auto json = AtomicFile::read(folder / "ublock.json");
  auto metaText = AtomicFile::read(folder / "meta.json");
  ASSERT_TRUE(json && metaText);
  auto meta = nlohmann::json::parse(*metaText);
  auto rules = nlohmann::json::parse(*json);
  // The number of built-in host rules is asked for, not written down, so changing that set does
  // not break the sums below.
  std::size_t hosts = FilterLists::hostRules().size();
  EXPECT_EQ(meta["lists"], nlohmann::json({{"hosts", hosts},
                                           {"easylist", 3},
                                           {"easyprivacy", 3},
                                           {"ublock-filters", 1},
                                           {"ublock-badware", 1},
                                           {"ublock-quick-fixes", 0},
                                           {"ublock-unbreak", 1}}));
  // ||ads.site.test^ is in two lists and written once.
  EXPECT_EQ(meta["blocks"], hosts + 4);
  // The lists count 3 + 3 + 1 + 1 + 0 + 1 = 9 rules. One repeat drops out, leaving 4 blocks, 2
  // hiding rules and 2 exceptions on top of the hosts.
  EXPECT_EQ(meta["cosmetics"], 2);
  EXPECT_EQ(meta["exceptions"], 2);
  EXPECT_EQ(meta["total"], rules.size());
  EXPECT_EQ(Shield::countRules(*json), rules.size());
  EXPECT_EQ(meta["updated"], isoDate(clock.wallNow()));
  // WebKit applies ignore-previous-rules to the rules before it, so exceptions have to close the
  // list.
  EXPECT_EQ(rules.back()["action"]["type"], "ignore-previous-rules");
  EXPECT_EQ(lists->lastRuleCount(), rules.size());
  // The settings hold seconds since the reference date, while the clock gives Unix seconds;
  // lastUpdated() further down is back in clock time.
  EXPECT_EQ(defaults.number(FilterLists::updatedKey), clock.wallNow() - referenceDateOffset);
  EXPECT_EQ(defaults.number(FilterLists::checkedKey), clock.wallNow() - referenceDateOffset);

  ASSERT_TRUE(test::TestLoop::runUntil([&] { return compiled; }, 60)) << shield->trouble().value_or("");
  EXPECT_EQ(shield->listSource(), "updated " + meta["updated"].get<std::string>());

  // A second updater over the same settings and folder has run no update itself, so its count and
  // date must come from what the first one stored.
  FilterLists again(defaults, *shield, folder, clock);
  EXPECT_EQ(again.lastRuleCount(), rules.size());
  EXPECT_EQ(again.lastUpdated(), clock.wallNow());
}

// The second call runs its callback before update() returns, since no loop turn lies between the
// call and the check. It starts no download of its own, as the single hit on the server shows.
TEST_F(FilterListsFixture, AskingWhileAnUpdateRunsReturnsAtOnce) {
  serveAll();
  bool first = false, second = false;
  lists->update([&] { first = true; });
  EXPECT_TRUE(lists->updating());
  lists->update([&] { second = true; });
  EXPECT_TRUE(second);
  EXPECT_FALSE(first);
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return first; }, 60));
  EXPECT_EQ(server.hits("/uAssetsCDN/thirdparties/easylist.txt"), 1);
}

TEST_F(FilterListsFixture, PlainHttpIsOnlyForThisMachine) {
  defaults.set(FilterLists::baseKey, "http://lists.example.test");
  ASSERT_TRUE(updateAndWait());
  ASSERT_TRUE(lists->lastError());
  // The same address is refused for each list, but lastError() holds one message, here that of
  // ublock-unbreak.
  EXPECT_EQ(*lists->lastError(), "ublock-unbreak: The list address must use https");
}

TEST_F(FilterListsFixture, TheIntervalSettingIsStoredForTheSchedule) {
  // With nothing stored the interval is 24 hours. Zero switches the automatic updates off.
  EXPECT_EQ(lists->interval(), 24.0);
  lists->setInterval(0);
  EXPECT_EQ(defaults.number(FilterLists::intervalKey), 0.0);
  lists->refreshIfDue();  // never checked, but never automatic
  EXPECT_FALSE(lists->updating());
}

TEST_F(FilterListsFixture, ARunningBrowserUpdatesWhenTheIntervalComesRound) {
  serveAll();
  defaults.set(FilterLists::intervalKey, 1.0);
  // With a one hour interval and a last check 1800 s ago, 1800 s remain. Advancing 1790 s falls 10
  // s short and 20 s more passes the mark; refreshIfDue() is not called again, so the clock alone
  // starts the update.
  defaults.set(FilterLists::checkedKey, clock.wallNow() - 1800 - referenceDateOffset);
  lists->refreshIfDue();
  EXPECT_FALSE(lists->updating());
  clock.advance(1790);
  EXPECT_FALSE(lists->updating());
  clock.advance(20);
  EXPECT_TRUE(lists->updating());
  // The first update must end before the clock moves on, or updating() would still be true from
  // it.
  ASSERT_TRUE(test::TestLoop::runUntil([&] { return !lists->updating(); }, 60));
  EXPECT_EQ(server.hits("/uAssetsCDN/thirdparties/easylist.txt"), 1);
  // The update started somewhere within the 20 s step, so at most 20 + 3570 = 3590 s have passed
  // since. The next 40 s bring that to at least 3610 s, past the hour.
  clock.advance(3570);  // the next one an interval after that update started
  EXPECT_FALSE(lists->updating());
  clock.advance(40);
  EXPECT_TRUE(lists->updating());
  test::TestLoop::runUntil([&] { return !lists->updating(); }, 60);
}

// An absent hours value leaves the interval setting unset, so the row tests the default.
struct DueCase {
  std::optional<double> hours;
  std::optional<double> hoursAgo;  // last start; none when never
  bool due;
};

// Google Test finds this through argument-dependent lookup, so it has to stay in the namespace of
// DueCase.
void PrintTo(const DueCase& c, std::ostream* os) {
  *os << "interval ";
  if (!c.hours) *os << "absent";
  else *os << (*c.hours < 0 ? "minus " : "") << std::abs(*c.hours) << " h";
  *os << ", last ";
  if (!c.hoursAgo) *os << "never";
  else *os << *c.hoursAgo << " h ago";
}

class FilterListsSchedule : public FilterListsFixture, public ::testing::WithParamInterface<DueCase> {};

TEST_P(FilterListsSchedule, UpdatesOnlyWhenTheIntervalHasPassed) {
  const DueCase& c = GetParam();
  if (c.hours) defaults.set(FilterLists::intervalKey, *c.hours);
  if (c.hoursAgo) defaults.set(FilterLists::checkedKey, clock.wallNow() - *c.hoursAgo * 3600 - referenceDateOffset);
  lists->refreshIfDue();
  EXPECT_EQ(lists->updating(), c.due);
  // No lists are served here, since just the start matters. A started update is still run to its
  // end before the fixture is taken down.
  test::TestLoop::runUntil([&] { return !lists->updating(); }, 60);
}

// An age equal to the interval is already due. The absent interval behaves like 24 hours (23 no,
// 25 yes), and zero or a negative one does not start an update even after 1000 hours. With a
// positive interval, no earlier check means due at once.
INSTANTIATE_TEST_SUITE_P(Cases, FilterListsSchedule,
                         ::testing::Values(DueCase{24.0, 23.0, false}, DueCase{24.0, 24.0, true},
                                           DueCase{std::nullopt, 23.0, false}, DueCase{std::nullopt, 25.0, true},
                                           DueCase{0.0, std::nullopt, false}, DueCase{-5.0, 1000.0, false},
                                           DueCase{24.0, std::nullopt, true}, DueCase{1.0, 2.0, true}),
                         test::PrintedName());

}  // namespace
}  // namespace tolva
