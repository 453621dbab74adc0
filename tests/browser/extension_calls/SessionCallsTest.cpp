// chrome.sessions and chrome.topSites from the browser's closed tabs and history, and the fixed answers
// of the namespaces the browser has nothing behind: reading list, tab groups, a signed-in account.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FakePage.h"
#include "FreshBrowser.h"
#include "OwnSettings.h"
#include "TempDir.h"
#include "browser/Browser.h"
#include "browser/extension_calls/IdentityCalls.h"
#include "browser/extension_calls/SessionCalls.h"
#include "browser/extension_calls/TabGroupCalls.h"
#include "core/Defaults.h"
#include "core/ManualClock.h"
#include "core/PreferenceHooks.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "core/WriteQueue.h"
#include "pages/Tab.h"
#include "places/History.h"

namespace tolva {
namespace {

using nlohmann::json;
using Closed = TabListModel::ClosedTab;

// The fourth value is the tab's old position, which restoring uses. kFour shares position 0 with
// kOne, and kTwo alone has letters in its id, which the test on lower case needs.
const Closed kOne{"11111111-1111-4111-8111-111111111111", "https://one.example/", "One", 0, {}};
const Closed kTwo{"ABCDEF22-2222-4222-8222-22222222222B", "https://two.example/", "Two", 1, {}};
const Closed kThree{"33333333-3333-4333-8333-333333333333", "https://three.example/", "Three", 2, {}};
const Closed kFour{"44444444-4444-4444-8444-444444444444", "https://four.example/", "Four", 0, {}};

// Runs a call and turns its callback into one value to compare. The callback writes to a local
// variable, so the answer has to come before ask returns. If none comes, the text "no reply" is
// left and matches no expected answer. An error wins over a value.
json reply(const std::function<void(ExtensionReply)>& ask) {
  json out = "no reply";
  ask([&](json value, std::optional<std::string> error) { out = error ? json{{"error", *error}} : json{{"value", value}}; });
  return out;
}
json value(const json& v) { return {{"value", v}}; }
json refusal(const std::string& text) { return {{"error", text}}; }

// A browser with fake pages, tabs a and b, and four closed tabs, oldest first.
struct SessionCallsTest : ::testing::Test, test::OwnSettings {
  // The log, the clock and the folder come from the base classes, which are built before these
  // members.
  Browser browser{test::fakePages(log), BrowserServices{}, clock};
  History history{dir / "history.json", clock};
  SessionCalls calls{clock};

  SessionCallsTest() {
    test::beginAfresh(browser, *this);
    // Needs the one tab that the fresh start leaves behind. It becomes a, and b is then opened
    // after it and selected.
    browser.tabList.tabs()[0]->go("https://a.example/");
    browser.openTab("https://b.example/", Focus::select, Placement::atEnd, nullptr);
    browser.tabList.closedTabs.set({kOne, kTwo, kThree, kFour});
    // Puts the test's own history in place, so the browser and topSites read the entries recorded
    // here.
    browser.history = &history;
  }
  // The body of a destructor runs before members and bases are destroyed, so waiting writes are
  // finished while the folder they go to still exists.
  ~SessionCallsTest() override { WriteQueue::shared().flush(); }

  json ask(const std::string& api, const json& args = json::array()) {
    return reply([&](ExtensionReply done) { calls.answer(browser, api, args, std::move(done)); });
  }
  // Builds the expected entry with the same function the answer is compared against. Rows that use
  // it therefore check which tabs come and in what order, while the fields need checks of their
  // own.
  json entry(const Closed& closed) const {
    return SessionCalls::sessionEntry(closed, static_cast<std::int64_t>(clock.wallNow()));
  }
  std::vector<std::string> addresses() const {
    std::vector<std::string> out;
    for (const auto& t : browser.tabList.tabs()) out.push_back(t->address().value_or(""));
    return out;
  }
};

// A whole number limits the list, and zero or less gives an empty one. A limit of 1.5, or an
// argument that is no object, such as "3", counts as no limit, so all four tabs come.
TEST_F(SessionCallsTest, RecentlyClosedTabsComeNewestFirstUpToTheLimit) {
  struct Case {
    json args;
    json reply;
  } cases[] = {
      {json::array(), value({entry(kFour), entry(kThree), entry(kTwo), entry(kOne)})},
      {{{{"maxResults", 3}}}, value({entry(kFour), entry(kThree), entry(kTwo)})},
      {{{{"maxResults", 0}}}, value(json::array())},
      {{{{"maxResults", -2}}}, value(json::array())},
      {{{{"maxResults", 1.5}}}, value({entry(kFour), entry(kThree), entry(kTwo), entry(kOne)})},
      {{"3"}, value({entry(kFour), entry(kThree), entry(kTwo), entry(kOne)})},
  };
  for (const auto& c : cases) EXPECT_EQ(ask("sessions.getRecentlyClosed", c.args), c.reply) << c.args.dump();
  // Here the fields are checked against plain values. The count of 13 makes a field that is added
  // or dropped show up even if nobody names it.
  const json tab = entry(kTwo)["tab"];
  EXPECT_EQ(tab.size(), 13u);
  EXPECT_EQ(tab["sessionId"], kTwo.id);
  EXPECT_EQ(tab["index"], 1);
  EXPECT_EQ(tab["groupId"], -1);
  EXPECT_EQ(tab["autoDiscardable"], true);
  EXPECT_EQ(entry(kTwo)["lastModified"], static_cast<std::int64_t>(clock.wallNow()));
  EXPECT_EQ(ask("sessions.getDevices", {{{"maxResults", 3}}}), value(json::array()));
}

// Each step sees the ones before it.
TEST_F(SessionCallsTest, RestoreReopensTheNamedTabAtItsPlaceOrElseTheNewest) {
  // The test does not advance the clock, so one reading serves all the steps.
  const auto now = static_cast<std::int64_t>(clock.wallNow());
  // A restored tab is described by four fields, fewer than the 13 in the list of closed tabs.
  auto restored = [now](const Closed& c) {
    return value({{"lastModified", now},
                  {"tab", {{"url", c.url}, {"title", c.title}, {"index", c.index}, {"windowId", 1}}}});
  };
  // The tabs begin as a, b. Two returns at 1: a, two, b. The next id ends in "a" instead of "4"
  // and matches nothing, so the newest, Four, returns at 0. One then goes to 0 and Three to 2,
  // giving one, four, three, a, two, b. The last step finds no closed tab and is refused.
  struct Step {
    json args;
    json reply;
    std::vector<std::string> tabs;
    std::vector<Closed> left;
  } steps[] = {
      {{kTwo.id}, restored(kTwo), {"https://a.example/", "https://two.example/", "https://b.example/"}, {kOne, kThree, kFour}},
      {{"44444444-4444-4444-8444-44444444444a"}, restored(kFour),
       {"https://four.example/", "https://a.example/", "https://two.example/", "https://b.example/"}, {kOne, kThree}},
      {{"11111111-1111-4111-8111-111111111111"}, restored(kOne),
       {"https://one.example/", "https://four.example/", "https://a.example/", "https://two.example/", "https://b.example/"},
       {kThree}},
      {json::array(), restored(kThree),
       {"https://one.example/", "https://four.example/", "https://three.example/", "https://a.example/",
        "https://two.example/", "https://b.example/"},
       {}},
      {json::array(), refusal(SessionCalls::nothingToRestore),
       {"https://one.example/", "https://four.example/", "https://three.example/", "https://a.example/",
        "https://two.example/", "https://b.example/"},
       {}},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(ask("sessions.restore", s.args), s.reply) << s.args.dump();
    EXPECT_EQ(addresses(), s.tabs) << s.args.dump();
    // The list keeps its order, oldest first, and loses just the tab that came back. After the
    // refusal it stays empty.
    EXPECT_EQ(browser.tabList.closedTabs(), s.left) << s.args.dump();
  }
}

TEST_F(SessionCallsTest, ALowerCaseSessionIdMatchesNothingAndTheNewestComesBack) {
  std::string lowered = kTwo.id;
  // The cast is needed because tolower is undefined for negative values other than EOF, which a
  // plain char may hold.
  for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Ids are compared with their case, so the lowered id of Two is unknown and the newest tab,
  // Four, is restored instead.
  EXPECT_EQ(ask("sessions.restore", {lowered})["value"]["tab"]["url"], kFour.url);
  EXPECT_EQ(browser.tabList.closedTabs(), (std::vector<Closed>{kOne, kTwo, kThree}));
  EXPECT_EQ(browser.current()->address(), kFour.url);
}

// Sites rank by how many history entries they have, not by visit counts; the newest entry shows a site.
TEST_F(SessionCallsTest, TopSitesRankHostsByTheirEntries) {
  // Twelve hosts, two more than the answer holds, so that the cut to ten can be seen.
  for (int host = 0; host < 12; ++host) {
    const std::string base = "https://h" + std::to_string(host) + ".example/";
    // Host h0 has five pages, h1 two pages visited often, the others one page each.
    const int pages = host == 0 ? 5 : host == 1 ? 2 : 1;
    for (int page = 0; page < pages; ++page)
      for (int time = 0; time < (host == 1 ? 20 : 1); ++time) {
        // Host h1 gets 2 pages with 20 visits each, 40 in all, against 5 visits for h0. Ranking by
        // visits would put h1 first, while ranking by entries puts h0 first with 5 against 2.
        history.record(base + "p" + std::to_string(page), "H" + std::to_string(host) + " P" + std::to_string(page));
        // Gives each visit its own time. Without it neither the newest page of a host nor the
        // order of hosts with equal counts would be settled.
        clock.advance(1);
      }
  }
  const json sites = SessionCalls::topSites(history);
  // After h0 and h1 there is room for eight of the ten hosts with one page. Newest first, these
  // are h11 down to h4, and h2 and h3 fall out.
  ASSERT_EQ(sites.size(), 10u) << sites.dump();
  EXPECT_EQ(sites[0], json({{"url", "https://h0.example/p4"}, {"title", "H0 P4"}})) << sites.dump();
  EXPECT_EQ(sites[1], json({{"url", "https://h1.example/p1"}, {"title", "H1 P1"}})) << sites.dump();
  EXPECT_EQ(ask("topSites.get"), value(sites));
  // Equal counts come newest first.
  EXPECT_EQ(sites[2]["url"], "https://h11.example/p0");
}

// These answers depend on the call's name alone, so the test needs no browser and no fixture.
TEST(AbsentFeatures, AnswerFixedValuesOrRefuseWithTheirSentence) {
  struct Case {
    const char* api;
    json reply;
  } cases[] = {
      {"tabGroups.query", value(json::array())},
      {"tabGroups.get", refusal("Tolva has no tab groups")},
      {"tabGroups.update", refusal("Tolva has no tab groups")},
      {"tabGroups.move", refusal("Tolva has no tab groups")},
      {"identity.getProfileUserInfo", value({{"email", ""}, {"id", ""}})},
      {"identity.removeCachedAuthToken", value(nullptr)},
      {"identity.clearAllCachedAuthTokens", value(nullptr)},
      {"identity.getAuthToken",
       refusal("getAuthToken needs a Google account signed into Chrome; this extension would need launchWebAuthFlow instead")},
  };
  for (const auto& c : cases) {
    const std::string api = c.api;
    // The part before the dot decides which class is asked. A new row from a third namespace would
    // go to IdentityCalls unless a branch is added.
    const json got = reply([&](ExtensionReply done) {
      if (api.starts_with("tabGroups."))
        TabGroupCalls::answer(api, std::move(done));
      else
        IdentityCalls::answer(api, std::move(done));
    });
    EXPECT_EQ(got, c.reply) << api;
  }
}

TEST_F(SessionCallsTest, TheReadingListIsAlwaysEmptyAndRefusesChanges) {
  // Even with no entries a query succeeds with an empty list, while the calls that would change
  // the list get a refusal.
  EXPECT_EQ(ask("readingList.query", {json::object()}), value(json::array()));
  for (const char* api : {"readingList.addEntry", "readingList.removeEntry", "readingList.updateEntry"})
    EXPECT_EQ(ask(api, {{{"url", "https://a.example/"}, {"title", "A"}}}), refusal("Tolva has no reading list")) << api;
}

}  // namespace
}  // namespace tolva
