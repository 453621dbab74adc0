/*
 * Drives the alarms API as an extension page would and watches the `alarms.onAlarm` events that
 * come out. Requests go through `ask` with the page as sender, and a manual clock decides when
 * alarms are due, so hours pass without waiting. Alarms belong to a loaded context: unloading
 * stops them but keeps them stored in the databases, and the next load brings them back. Some
 * tests build further ExtensionAlarms over the same contexts and storage, to try other minimum
 * delays or to act as a new browser run.
 */
#include <gtest/gtest.h>

#include "ExtensionApiHarness.h"
#include "TempDir.h"
#include "core/ManualClock.h"
#include "extensions/engine/ExtensionAlarms.h"
#include "extensions/engine/ExtensionDatabases.h"

namespace tolva {
namespace {

using nlohmann::json;
using test::ask;

json J(const char* text) { return json::parse(text); }

class Alarms : public ::testing::Test {
 protected:
  // The body runs after all members are built, so `alarms` already exists when the extension is
  // loaded.
  Alarms() { load(); }

  // Tests call this again after an unload, which gives them a new context in place of the old one.
  void load() {
    auto loaded = contexts.load(test::apiFixture());
    ASSERT_TRUE(loaded) << loaded.error().message;
    context = *loaded;
    id = context->id();
  }
  json ok(ExtensionAlarms& api, const std::string& method, json args = json::array()) {
    const auto answer = ask(api, test::pageSender(id), "alarms", method, std::move(args));
    EXPECT_TRUE(answer->answered);
    EXPECT_FALSE(answer->error) << method << ": " << answer->error.value_or("");
    return answer->result;
  }
  json ok(const std::string& method, json args = json::array()) { return ok(alarms, method, std::move(args)); }
  // A success gives a text that matches no real message, so a test expecting a refusal fails
  // readably.
  std::string failure(const std::string& method, json args) {
    const auto answer = ask(alarms, test::pageSender(id), "alarms", method, std::move(args));
    return answer->error.value_or("(no error)");
  }
  std::vector<std::string> fired() const {
    std::vector<std::string> out;
    for (const auto& e : events.named("alarms.onAlarm")) out.push_back(e.args[0]["name"]);
    return out;
  }
  // The clock counts in seconds, the API in milliseconds.
  double nowMs() const { return clock.wallNow() * 1000.0; }

  // The order of the members matters: later ones hold references to earlier ones, and destruction
  // runs backwards, so the folder goes last, after the databases kept in it.
  test::TempDir folder;
  // A fixed start makes times predictable: two minutes later is 1800000120 s, the 1800000120000 ms
  // expected in one of the events.
  ManualClock clock{1.8e9};
  test::AskingDelegate delegate;
  ExtensionContexts contexts{delegate, clock};
  ExtensionDatabases databases{folder / "Extension Storage"};
  test::RecordedEvents events;
  ExtensionAlarms alarms{contexts, databases, events, clock, /*testRun=*/true};
  std::shared_ptr<ExtensionContext> context;
  std::string id;
};

TEST_F(Alarms, NamedAndUnnamedAlarmsFireOnceAtTheirTime) {
  const double start = nowMs();
  ok("create", json::array({"later", {{"delayInMinutes", 2}}}));
  ok("create", json::array({{{"when", start + 90000}}}));  // no name: ""
  EXPECT_EQ(ok("get", json::array({"later"})), json({{"name", "later"}, {"scheduledTime", start + 120000}}));
  EXPECT_EQ(ok("get"), json({{"name", ""}, {"scheduledTime", start + 90000}}));
  EXPECT_TRUE(ok("get", json::array({"nothing"})).is_null());
  // One second short of the unnamed alarm's 90, so nothing may fire yet.
  clock.advance(89);
  EXPECT_TRUE(fired().empty());
  clock.advance(1);
  EXPECT_EQ(fired(), std::vector<std::string>{""});
  // 89 + 1 + 30 = 120 seconds, exactly the two minutes of `later`.
  clock.advance(30);
  EXPECT_EQ(fired(), (std::vector<std::string>{"", "later"}));
  EXPECT_EQ(events.named("alarms.onAlarm")[1].args, J(R"([{"name": "later", "scheduledTime": 1800000120000.0}])"));
  clock.advance(600);
  EXPECT_EQ(fired().size(), 2u);  // one-shot alarms are gone once fired
  EXPECT_EQ(ok("getAll"), json::array());
}

TEST_F(Alarms, ASecondAlarmOfTheSameNameReplacesTheFirst) {
  ok("create", json::array({"a", {{"delayInMinutes", 1}}}));
  ok("create", json::array({"a", {{"delayInMinutes", 3}}}));
  EXPECT_EQ(alarms.count(id), 1u);
  // The first alarm would have been due after 60 seconds. Silence at 120 shows that it was
  // replaced, not kept beside the second, which is due at 180.
  clock.advance(120);
  EXPECT_TRUE(fired().empty());
  clock.advance(60);
  EXPECT_EQ(fired(), std::vector<std::string>{"a"});
}

TEST_F(Alarms, PeriodicAlarmsRepeatFromTheirFirstTime) {
  ok("create", json::array({"tick", {{"delayInMinutes", 1}, {"periodInMinutes", 2}}}));
  ok("create", json::array({"period-only", {{"periodInMinutes", 5}}}));  // first fires after one period
  clock.advance(60);
  EXPECT_EQ(fired(), std::vector<std::string>{"tick"});
  EXPECT_EQ(events.named("alarms.onAlarm")[0].args[0]["periodInMinutes"], 2);
  // The steps stop exactly at 180 and 300 seconds. `tick` is due at 60, 180 and 300, and
  // `period-only` at 300, where it is expected ahead of `tick`.
  clock.advance(120);
  clock.advance(120);
  EXPECT_EQ(fired(), (std::vector<std::string>{"tick", "tick", "period-only", "tick"}));
  // The next time is 420 seconds from the start, one period after the firing just seen.
  EXPECT_EQ(ok("get", json::array({"tick"}))["scheduledTime"], nowMs() + 120000);
}

TEST_F(Alarms, ArgumentsAreCheckedAsChromeDoes) {
  EXPECT_EQ(failure("create", json::array({"x", {{"when", nowMs() + 60000}, {"delayInMinutes", 1}}})),
            "Cannot set both when and delayInMinutes.");
  EXPECT_EQ(failure("create", json::array({"x", json::object()})),
            "Must set at least one of when, delayInMinutes, or periodInMinutes.");
  EXPECT_NE(failure("create", json::array({"x", {{"delayInMinutes", "soon"}}})).find("No matching signature"), std::string::npos);
  EXPECT_NE(failure("create", json::array({5, {{"delayInMinutes", 1}}})).find("No matching signature"), std::string::npos);
  EXPECT_NE(failure("create", json::array({"x"})).find("No matching signature"), std::string::npos);
  // Fills the extension up to its limit. The alarm named `x` above was refused each time, so it
  // takes no place.
  for (int i = 0; i < static_cast<int>(ExtensionAlarms::maxAlarms); ++i)
    ok("create", json::array({"n" + std::to_string(i), {{"delayInMinutes", 10}}}));
  EXPECT_EQ(failure("create", json::array({"one-more", {{"delayInMinutes", 10}}})),
            "An extension cannot have more than 500 active alarms.");
  ok("create", json::array({"n0", {{"delayInMinutes", 20}}}));  // replacing is still allowed
}

TEST_F(Alarms, DelaysAreClampedToChromesMinimumOutsideTestRuns) {
  // In seconds, 0.05 minutes is 3, which a test run keeps. A delay of 0 and a period of 0.001
  // minutes (0.06 s) both rise to one second, 1/60 of a minute. Outside test runs 0.05 rises to 30
  // seconds, or 0.5 minutes, while 2 and 3 minutes pass unchanged.
  struct Case {
    bool testRun;
    double delayMinutes, periodMinutes;
    double firstSeconds, periodExpected;
  } cases[] = {
      {true, 0.05, 0.05, 3, 0.05},   // test runs keep short delays (down to a second)
      {true, 0, 0.001, 1, 1 / 60.0},
      {false, 0.05, 0.05, 30, 0.5},  // Manifest V3 outside test runs: 30 seconds
      {false, 2, 3, 120, 3},
  };
  for (const auto& c : cases) {
    test::RecordedEvents own;
    ExtensionAlarms api{contexts, databases, own, clock, c.testRun};
    const auto answer = ask(api, test::pageSender(id), "alarms", "create",
                            json::array({"c", {{"delayInMinutes", c.delayMinutes}, {"periodInMinutes", c.periodMinutes}}}));
    ASSERT_FALSE(answer->error) << *answer->error;
    const auto alarm = ask(api, test::pageSender(id), "alarms", "get", json::array({"c"}))->result;
    EXPECT_DOUBLE_EQ(alarm["scheduledTime"].get<double>(), nowMs() + c.firstSeconds * 1000) << c.delayMinutes;
    EXPECT_DOUBLE_EQ(alarm["periodInMinutes"].get<double>(), c.periodExpected) << c.periodMinutes;
    // The rows share one storage, so each has to leave it empty for the next.
    ask(api, test::pageSender(id), "alarms", "clearAll");
  }
  // A time sooner than the minimum is moved to it as well.
  ExtensionAlarms released{contexts, databases, events, clock, false};
  ask(released, test::pageSender(id), "alarms", "create", json::array({"soon", {{"when", nowMs() + 2000}}}));
  EXPECT_EQ(ask(released, test::pageSender(id), "alarms", "get", json::array({"soon"}))->result["scheduledTime"], nowMs() + 30000);
  // The first argument is the manifest version: version 2 has a minimum of 60 seconds, version 3
  // one of 30.
  EXPECT_EQ(ExtensionAlarms::minimumSeconds(2, false), 60);
  EXPECT_EQ(ExtensionAlarms::minimumSeconds(3, false), 30);
}

TEST_F(Alarms, ClearAndClearAllSayWhetherAnythingWentAndStopTheFiring) {
  ok("create", json::array({"a", {{"delayInMinutes", 1}}}));
  ok("create", json::array({"b", {{"delayInMinutes", 1}}}));
  ok("create", json::array({{{"delayInMinutes", 1}}}));
  EXPECT_EQ(ok("clear", json::array({"a"})), true);
  EXPECT_EQ(ok("clear", json::array({"a"})), false);
  EXPECT_EQ(ok("clear"), true);  // the unnamed one
  // Of the three alarms `a` and the unnamed one are gone, which leaves `b` for `clearAll`.
  EXPECT_EQ(ok("getAll").size(), 1u);
  EXPECT_EQ(ok("clearAll"), true);
  clock.advance(300);
  EXPECT_TRUE(fired().empty());
}

TEST_F(Alarms, AlarmsOutliveARestartAndMissedOnesFireOnceOnLoad) {
  ok("create", json::array({"daily", {{"delayInMinutes", 10}, {"periodInMinutes", 60}}}));
  ok("create", json::array({"once", {{"delayInMinutes", 5}}}));
  ok("create", json::array({"far", {{"delayInMinutes", 600}}}));
  // Unloading takes the alarms out of memory only; the stored copies are what the second half of
  // the test relies on.
  ASSERT_TRUE(contexts.unload(id));
  EXPECT_EQ(alarms.count(id), 0u);
  clock.advance(3 * 3600);  // the browser was closed for three hours
  EXPECT_TRUE(fired().empty());
  {
    // A new browser run: fresh objects over the same files.
    ExtensionDatabases reopened{folder / "Extension Storage"};
    test::RecordedEvents own;
    // Built before `load`, so that it is there when the extension loads and can bring the stored
    // alarms back.
    ExtensionAlarms again{contexts, reopened, own, clock, true};
    load();
    EXPECT_EQ(again.count(id), 3u);
    // Time stands still here; the call only runs what is already due.
    clock.advance(0);
    std::vector<std::string> names;
    for (const auto& e : own.named("alarms.onAlarm")) names.push_back(e.args[0]["name"]);
    // `daily` was missed at 10, 70 and 130 minutes, yet it fires a single time.
    EXPECT_EQ(names, (std::vector<std::string>{"daily", "once"}));  // each missed alarm once
    EXPECT_EQ(again.count(id), 2u);
    const auto daily = ask(again, test::pageSender(id), "alarms", "get", json::array({"daily"}))->result;
    // The period starts anew from the late firing. Counting on from the first time would give
    // minute 190, only 10 minutes from now, instead of a full hour.
    EXPECT_EQ(daily["scheduledTime"], nowMs() + 3600000);
    contexts.unload(id);
  }
}

TEST_F(Alarms, UnloadingStopsTheAlarmsAndNeedsThePermission) {
  ok("create", json::array({"a", {{"delayInMinutes", 1}}}));
  contexts.unload(id);
  clock.advance(120);
  EXPECT_TRUE(fired().empty());
  load();
  // The permission is withdrawn from a context already loaded, so the request itself must check
  // it.
  context->deny("alarms");
  EXPECT_EQ(failure("getAll", json::array()), "The \"alarms\" permission is required.");
}

}  // namespace
}  // namespace tolva
