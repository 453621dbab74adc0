/*
 * Hands JSON requests straight to the bench's interpreter, with no socket between, and compares
 * the replies. Asker holds the stage host and a bench started on it, and turns the main loop until
 * a reply arrives. TOLVA_PROBE in the environment marks a test run; UserRun takes it away for a
 * scope, so the same Asker can be questioned in both states. Other tests skip the interpreter and
 * call the static helpers for watchdog limits, typed addresses, consent and menu reading.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "StageHost.h"
#include "TestLoop.h"
#include "bench/Bench.h"
#include "bench/BenchServer.h"
#include "bench/BenchBookmarks.h"
#include "bench/BenchConsent.h"
#include "bench/BenchTabs.h"
#include "core/Storage.h"
#include "places/BookmarkMenuModel.h"

#include <webkit/webkit.h>

using nlohmann::json;
using tolva::Bench;
using tolva::test::StageHost;
using tolva::test::TestLoop;

namespace bench_test {

// Outside a test run for the life of the object.
struct UserRun {
  // Initialised before the constructor body removes the variable. An unset or empty value comes
  // back as "test", so the tests that follow count as a test run either way.
  std::string saved = std::getenv("TOLVA_PROBE") ? std::getenv("TOLVA_PROBE") : "";
  UserRun() { unsetenv("TOLVA_PROBE"); }
  ~UserRun() { setenv("TOLVA_PROBE", saved.empty() ? "test" : saved.c_str(), 1); }
};

// Sends one request straight to the interpreter and collects every reply it gives.
struct Asker {
  // Declared before the bench so that it is destroyed after it; the bench was started on this
  // host.
  StageHost host;
  Bench bench;
  Asker() { EXPECT_TRUE(bench.start(host)) << bench.problem(); }
  // Returns at the first reply unless settle is given; then the loop runs on that much longer, so
  // that a second, unwanted reply would be collected too.
  std::vector<json> replies(const json& request, double settle = 0.0) {
    auto got = std::make_shared<std::vector<json>>();
    bench.handle(request, [got](const json& reply) { got->push_back(BenchServer::plain(reply)); });
    TestLoop::runUntil([&] { return !got->empty(); }, 30);
    if (settle > 0) TestLoop::spin(settle);
    return *got;
  }
  // No reply gives a null json, which equals none of the expected objects.
  json ask(const json& request) {
    auto got = replies(request);
    return got.empty() ? json() : got.front();
  }
};

// The expected order, also compared with the list in the unknown-command reply. It does not hold
// every name the interpreter knows: tap and ext-answer are missing here, yet get replies of their
// own in the gating test.
const std::vector<std::string> listed = {
    "tabs", "open", "go", "close", "wait", "sleep", "select", "text", "eval", "click", "type", "submit",
    "shot", "probe", "key", "resize", "hit", "film", "window", "pages", "picture", "place", "field", "bookmark",
    "menu", "keyeq", "pull", "space", "strip", "column", "fold", "consent", "site", "little", "ui"};

TEST(BenchInterpreter, ListsTheCommandsInTheirOrder) {
  EXPECT_EQ(Bench::listedCommands(), listed);
  // Every listed name is a command: none of them gets the unknown-command reply.
  Asker a;
  // The names go out without arguments, so many may well answer with an error. What gives away an
  // unknown command is the "commands" key, not the error.
  for (const auto& name : listed) EXPECT_FALSE(a.ask({{"do", name}}).contains("commands")) << name;
}

TEST(BenchInterpreter, AnswersAnUnknownCommandWithTheList) {
  Asker a;
  struct Case {
    json request;
    std::string error;
  };
  // Names are case-sensitive, so "TABS" is unknown. A missing "do" and one that is not a string
  // both read as the empty name.
  const Case cases[] = {
      {{{"do", "TABS"}}, "unknown command “TABS”"},
      {json::object(), "unknown command “”"},
      {{{"do", 7}}, "unknown command “”"},
      {{{"do", "unpeek"}}, "unknown command “unpeek”"},
  };
  for (const auto& c : cases) {
    json reply = a.ask(c.request);
    EXPECT_EQ(reply["error"], c.error);
    ASSERT_TRUE(reply["commands"].is_array());
    std::vector<std::string> names = reply["commands"];
    EXPECT_EQ(names, listed);
    EXPECT_EQ(reply.size(), 2u);
  }
}

// The bench is never started, and the loop is not run either: the reply has to come before handle
// returns, as the check follows at once.
TEST(BenchInterpreter, SaysNoBrowserWithoutOne) {
  Bench bench;
  json got;
  bench.handle({{"do", "tabs"}}, [&](const json& reply) { got = reply; });
  EXPECT_EQ(got, json({{"error", "no browser"}}));
}

TEST(BenchInterpreter, WorksOutEachWatchdogLimit) {
  struct Case {
    json request;
    double limit;
    std::string late;
  };
  // A wait gets its own seconds plus 5: 2.7 gives 7.7, which the message cuts to 7. Seconds that
  // are missing or a string give 35, the same as 30 would. The sum is held between 0 and 3600, so
  // huge values of either sign stay printable as whole seconds.
  const Case cases[] = {
      {{{"do", "tabs"}}, 25, "no answer within 25 s"},
      {json::object(), 25, "no answer within 25 s"},
      {{{"do", "wait"}}, 35, "no answer within 35 s"},
      {{{"do", "wait"}, {"seconds", "10"}}, 35, "no answer within 35 s"},
      {{{"do", "wait"}, {"seconds", 2.7}}, 7.7, "no answer within 7 s"},
      {{{"do", "wait"}, {"seconds", 1e300}}, 3600, "no answer within 3600 s"},
      {{{"do", "wait"}, {"seconds", -1e300}}, 0, "no answer within 0 s"},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Bench::watchdogLimit(c.request), c.limit) << c.request.dump();
    EXPECT_EQ(Bench::answerLate(Bench::watchdogLimit(c.request))["error"], c.late);
  }
}

TEST(BenchInterpreter, DeliversOnlyTheFirstOfTheWatchdogAndTheCommand) {
  Asker a;
  const std::string id = a.host.addUserTab("about:blank", false);
  // The page must have finished loading, or the wait command would have no answer of its own to
  // compete with the watchdog's.
  ASSERT_TRUE(TestLoop::runUntil([&] { return !a.host.tab(id)->loading; }, 20));
  // A negative wait gives a limit of 0: the watchdog answers before the settled load does.
  auto replies = a.replies({{"do", "wait"}, {"id", id}, {"seconds", -10}}, 0.6);
  // Here -10 + 5 is -5, held at 0. The loop ran on for another 0.6 s after the first reply, time
  // for the command's own answer to show up if it were not dropped.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], json({{"error", "no answer within 0 s"}}));
}

TEST(BenchInterpreter, GatesTheCommandsThatActOnTheUsersOwnBrowser) {
  Asker a;
  // Made after the bench has started in a test run, so the cases below hold only if the mode is
  // looked up for each request, not remembered from the start.
  UserRun user;
  struct Case {
    json request;
    std::string error;
  };
  // The ids "nothing" and "x" match no tab, yet the reply is the refusal and not "no tab": the
  // gate comes before the lookup.
  const Case cases[] = {
      {{{"do", "select"}, {"id", "nothing"}}, "select only works on a --test run — it would take your window over"},
      {{{"do", "tap"}, {"id", "x"}, {"selector", "b"}},
       "tap only works on a --test run — it would click in your page"},
      {{{"do", "picture"}, {"path", "/tmp/x.png"}}, "picture only works on a --test run"},
      {{{"do", "consent"}, {"action", "grant"}}, "consent only works on a --test run"},
      {{{"do", "ui"}, {"settings", true}}, "ui only works on a --test run — it would change your window and settings"},
      {{{"do", "ext-answer"}}, "only in a test run"},
  };
  for (const auto& c : cases) EXPECT_EQ(a.ask(c.request), json({{"error", c.error}})) << c.request.dump();
  // The refused ui request must not have reached the host, where the flag is still without a
  // value.
  EXPECT_FALSE(a.host.flag(tolva::BenchHost::Flag::settingsShown).has_value());
}

TEST(BenchInterpreter, FindsTabsByPrefixAndOutsideATestRunOnlyBenchTabs) {
  Asker a;
  const std::string mine = a.host.addUserTab("", true);
  // Six characters are enough to find the tab, while replies name it by the first eight.
  const std::string prefix = mine.substr(0, 6);
  json found = a.ask({{"do", "select"}, {"id", prefix}});
  EXPECT_EQ(found["id"], mine.substr(0, 8));
  std::string upper = prefix;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(a.ask({{"do", "select"}, {"id", upper}})["id"], mine.substr(0, 8));
  // An empty prefix would fit every id, so it must find nothing instead of picking some tab.
  EXPECT_EQ(a.ask({{"do", "sleep"}, {"id", ""}}), json({{"error", "no tab “” — see tabs"}}));
  EXPECT_EQ(a.ask({{"do", "go"}, {"id", "zz"}}), json({{"error", "no tab “zz” — see tabs"}}));
  // In a test run the user's tab is found, and close still refuses it, with a different error from
  // an unknown id.
  EXPECT_EQ(a.ask({{"do", "close"}, {"id", prefix}}),
            json({{"error", "not a bench tab — only tabs the bench opened can be closed from here"}}));
  {
    UserRun user;
    // The very prefix that worked above now finds nothing, as if the tab did not exist.
    EXPECT_EQ(a.ask({{"do", "sleep"}, {"id", prefix}}), json({{"error", "no tab “" + prefix + "” — see tabs"}}));
    EXPECT_EQ(a.ask({{"do", "tabs"}})["tabs"].size(), 1u);  // listed all the same
  }
  // "all" covers the tabs the bench opened. There are none, so the count is 0 and the user's tab
  // survives.
  EXPECT_EQ(a.ask({{"do", "close"}, {"id", "all"}}), json({{"closed", 0}}));
  EXPECT_EQ(a.host.tabs().size(), 1u);
}

TEST(BenchInterpreter, ReadsTypedAddressesLikeTheAddressField) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> url;
  };
  // A bare host becomes https, but localhost, names under it and numeric addresses become http.
  // "localhost:8080/x" is read as host and port, not as a scheme. Surrounding spaces go, inner
  // ones refuse the text. A scheme that is accepted keeps its spelling, as in FILE, while ftp and
  // javascript are refused.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"two words", std::nullopt},
      {"example.com", "https://example.com"},
      {"  example.com/a?b  ", "https://example.com/a?b"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"127.0.0.1", "http://127.0.0.1"},
      {"192.168.1.4/", "http://192.168.1.4/"},
      {"app.localhost", "http://app.localhost"},
      {"http://a.test/", "http://a.test/"},
      {"FILE:///tmp/x", "FILE:///tmp/x"},
      {"ftp://a.test/", std::nullopt},
      {"javascript://x", std::nullopt},
      {"about:blank", "about:blank"},
      {"data:text/html,hi", "data:text/html,hi"},
  };
  for (const auto& c : cases) EXPECT_EQ(tolva::BenchTabs::url(c.text), c.url) << c.text.value_or("(none)");
}

TEST(BenchInterpreter, RefusesOpenAndGoWithoutAUrl) {
  Asker a;
  EXPECT_EQ(a.ask({{"do", "open"}}), json({{"error", "open needs a url"}}));
  EXPECT_EQ(a.ask({{"do", "open"}, {"url", "two words"}}), json({{"error", "open needs a url"}}));
  const std::string mine = a.host.addUserTab("", false);
  EXPECT_EQ(a.ask({{"do", "go"}, {"id", mine}}), json({{"error", "go needs a url"}}));
  // Neither refused open may leave a tab behind, so the one added by the test is alone.
  EXPECT_TRUE(a.host.tabs().size() == 1);
}

TEST(BenchConsent, GrantsRevokesAndReportsInATestRun) {
  Asker a;
  // Clears whatever an earlier run may have left stored, since the first reply below expects no
  // consent.
  tolva::BenchConsent::revoke();
  // The probe name is part of the account, so runs with different names keep separate consents.
  EXPECT_EQ(tolva::BenchConsent::account(), "consent (" + *tolva::Storage::probeName() + ")");
  EXPECT_EQ(a.ask({{"do", "consent"}}), json({{"before", false}, {"after", false}}));
  EXPECT_EQ(a.ask({{"do", "consent"}, {"action", "grant"}}), json({{"before", false}, {"after", true}}));
  EXPECT_EQ(a.ask({{"do", "consent"}, {"action", "grant"}}), json({{"before", true}, {"after", true}}));
  // An action that is not a string changes nothing and merely reports, like a missing one.
  EXPECT_EQ(a.ask({{"do", "consent"}, {"action", 3}}), json({{"before", true}, {"after", true}}));
  EXPECT_EQ(a.ask({{"do", "consent"}, {"action", "revoke"}}), json({{"before", true}, {"after", false}}));
}

// Runs in a process of its own (libsecret keeps its first connection for the life of the process).
TEST(BenchConsentAlone, FailsClosedWithoutAKeyring) {
  // In an ordinary run this test skips itself; the variable is set for the child process that the
  // next test starts.
  if (!std::getenv("TOLVA_CONSENT_ALONE")) GTEST_SKIP() << "run by BenchConsent.FailsClosedWithoutAKeyring";
  EXPECT_FALSE(tolva::BenchConsent::has());
  EXPECT_FALSE(tolva::BenchConsent::grant());
  EXPECT_FALSE(tolva::BenchConsent::has());
}

TEST(BenchConsent, FailsClosedWithoutAKeyring) {
  // No session bus at all: the keyring cannot be asked, which must read as no consent.
  gchar** env = g_get_environ();
  // Works on a copy of the environment, so this process keeps its own bus. The call may move the
  // array, hence the reassignment.
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
  env = g_environ_setenv(env, "TOLVA_CONSENT_ALONE", "1", TRUE);
  // The child is this same test binary, filtered down to the one test above.
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  const gchar* argv[] = {self, "--gtest_filter=BenchConsentAlone.*", nullptr};
  gint status = -1;
  gchar* out = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                           &status, nullptr));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
  // A zero exit status is not enough: a skipped test, or a filter that matches nothing, also exits
  // with 0. The summary line proves that the test really ran.
  EXPECT_NE(std::string(out).find("[  PASSED  ] 1 test"), std::string::npos) << out;
  g_free(out);
  g_free(self);
  g_strfreev(env);
}

TEST(BenchBookmarkCommands, RefuseOutsideATestRunAndWithoutAnAddressOrTab) {
  Asker a;
  {
    UserRun user;
    EXPECT_EQ(a.ask({{"do", "menu"}}), json({{"error", "menu only works on a --test run"}}));
    EXPECT_EQ(a.ask({{"do", "bookmark"}}),
              json({{"error", "bookmark only works on a --test run — it would load a page in your tab"}}));
  }
  // The null entry stands for a request without any url key. A number, plain words and a
  // javascript address get the same refusal.
  for (const json& url : {json(), json(42), json("two words"), json("javascript:alert(1)")}) {
    json request = {{"do", "bookmark"}};
    if (!url.is_null()) request["url"] = url;
    EXPECT_EQ(a.ask(request), json({{"error", "bookmark needs a url"}})) << request.dump();
  }
  // This address is accepted, so the command gets as far as looking for a tab, and the host has
  // none.
  EXPECT_EQ(a.ask({{"do", "bookmark"}, {"url", "https://kept.example/"}}), json({{"error", "no tab to open it in"}}));
  // No application with a menu bar here.
  EXPECT_EQ(a.ask({{"do", "menu"}}), json({{"error", "no Bookmarks menu"}}));
}

// The menu reader sees sections as the menu shows them: a line between them, and which entries the
// bookmark tree put there.
TEST(BenchBookmarkCommands, ReadsAMenuWithItsSectionsAndMarks) {
  const char* mark = tolva::BookmarkMenuModel::menuMark;
  GMenu* fixed = g_menu_new();
  g_menu_append(fixed, "Add This Page", "app.add-bookmark");
  g_menu_append(fixed, "New Folder…", "app.new-folder");
  GMenu* kept = g_menu_new();
  GMenuItem* link = g_menu_item_new("One", nullptr);
  g_menu_item_set_action_and_target_value(link, "app.open-bookmark", g_variant_new_string("https://one.example/"));
  // The mark sits on each entry and, further down, on the section item as well; the separator
  // takes its mark from there.
  g_menu_item_set_attribute_value(link, mark, g_variant_new_boolean(TRUE));
  g_menu_append_item(kept, link);
  GMenu* inside = g_menu_new();
  g_menu_append(inside, "Empty", "app.bookmark-empty");
  GMenuItem* folder = g_menu_item_new_submenu("Trips", G_MENU_MODEL(inside));
  g_menu_item_set_attribute_value(folder, mark, g_variant_new_boolean(TRUE));
  g_menu_append_item(kept, folder);
  GMenu* menu = g_menu_new();
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(fixed));
  GMenuItem* section = g_menu_item_new_section(nullptr, G_MENU_MODEL(kept));
  g_menu_item_set_attribute_value(section, mark, g_variant_new_boolean(TRUE));
  g_menu_append_item(menu, section);

  auto entries = tolva::BenchBookmarks::entries(G_MENU_MODEL(menu));
  // Two fixed entries, one separator and two kept ones. The submenu's "Empty" is not counted, as
  // submenus are not flattened.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(tolva::BenchBookmarks::titles(entries, 8, true),
            json({"Add This Page", "New Folder…", "—", "One", "Trips"}));
  // The number caps how many titles come back, separators included. The flag chooses how a
  // separator reads: a dash when true, an empty string when false.
  EXPECT_EQ(tolva::BenchBookmarks::titles(entries, 3, false), json({"Add This Page", "New Folder…", ""}));
  std::vector<bool> marks;
  for (const auto& e : entries) marks.push_back(e.marked);
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, true, true}));
  // The address comes from the target value of the entry's action; the folder has no such target
  // and so no url.
  EXPECT_EQ(entries[3].url, std::optional<std::string>("https://one.example/"));
  EXPECT_FALSE(entries[4].url);
  ASSERT_NE(entries[4].submenu, nullptr);
  EXPECT_EQ(tolva::BenchBookmarks::titles(tolva::BenchBookmarks::entries(entries[4].submenu), 4, false), json({"Empty"}));
  // Appending copies an item's attributes and takes references to its linked models, so the
  // references made here are still the test's own to drop.
  for (GMenuItem* item : {link, folder, section}) g_object_unref(item);
  for (GMenu* m : {fixed, kept, inside, menu}) g_object_unref(m);
}

}  // namespace bench_test
