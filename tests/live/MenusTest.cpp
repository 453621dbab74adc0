#include <gtest/gtest.h>

#include <sys/wait.h>

#include <functional>
#include <optional>
#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::Hands;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace menus_test {

json probe(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() ? seen : json::object();
}

bool hasFrame(const json& entry) {
  const json& frame = entry.is_object() && entry.contains("frame") ? entry["frame"] : json();
  return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
}

// Whether the reply holds that value under the key (a missing key is no answer either way).
bool is(const json& seen, const char* key, const json& value) { return seen.contains(key) && seen[key] == value; }

// The open menu's item of that text, or null.
json openItem(const json& seen, const std::string& menu, const std::string& text) {
  const json& open = seen.contains("menuBar") ? seen["menuBar"]["open"] : json();
  if (!open.is_object() || open["title"] != menu) return nullptr;
  for (const auto& item : open["items"])
    if (item["text"] == text) return item;
  return nullptr;
}

// Opens a menu by clicking its title on the menu bar, then clicks one of its items, all with the pointer,
// once the item is on or off as expected (the menus follow the browser from the loop). Each click waits
// until the probe shows its target laid out where the pointer goes. What went wrong, or nothing.
std::string choose(LiveTolva& tolva, const Hands::Box& window, int behind, const std::string& menu,
                   const std::string& text, bool on) {
  json seen, title, item;
  tolva.until([&] {
    if (!tolva.run.alive()) return true;
    seen = probe(tolva);
    if (seen.contains("menuBar"))
      for (const auto& entry : seen["menuBar"]["titles"])
        if (entry["title"] == menu && hasFrame(entry)) title = entry;
    return !title.is_null();
  }, LiveTolva::patience);
  if (title.is_null()) return "no title " + menu + " on the menu bar: " + seen.dump();
  const json& place = title["frame"];
  if (!tolva.hands.clickAt(window.x + place[0].get<int>() + place[2].get<int>() / 2,
                           window.y + place[1].get<int>() + place[3].get<int>() / 2))
    return "no click";
  tolva.until([&] {
    if (!tolva.run.alive()) return true;
    seen = probe(tolva);
    item = openItem(seen, menu, text);
    return hasFrame(item) && item["sensitive"] == on;
  }, LiveTolva::patience);
  if (!hasFrame(item) || item["sensitive"] != on)
    return "no item " + text + (on ? " on" : " off") + " in the open menu: " + seen["menuBar"].dump();
  // The menus hang over the tab strip. The item is clicked where the pill of a tab behind the shown one lies
  // under it (the first `behind` pills), which no command here rebuilds: the press closes the menu and the
  // release comes to that pill's own children.
  const json& frame = item["frame"];
  const int left = window.x + frame[0].get<int>(), right = left + frame[2].get<int>();
  const int itemY = window.y + frame[1].get<int>() + frame[3].get<int>() / 2;
  std::optional<int> itemX;
  for (int index = 0; index < behind && !itemX; ++index) {
    const LiveTabs::Pill pill = LiveTabs::pillAt(window, index);
    if (pill.middleX() > left && pill.middleX() < right && itemY > pill.top && itemY < pill.top + pill.height)
      itemX = pill.middleX();
  }
  if (!itemX) return "no pill under " + text + ": " + frame.dump();
  if (!tolva.hands.move(*itemX, itemY)) return "no move";
  // The toolkit has seen the pointer over the item (over its menu, for an item that is off and so never
  // takes the pointer): the press lands there.
  const bool over = tolva.until([&] {
    if (!tolva.run.alive()) return true;
    seen = probe(tolva);
    item = openItem(seen, menu, text);
    if (!item.is_object()) return false;
    return on ? item["hovered"] == true : seen["menuBar"]["open"]["hovered"] == true;
  }, LiveTolva::patience);
  if (!over || !tolva.run.alive()) return "the pointer never showed over " + text + ": " + seen["menuBar"].dump();
  return tolva.hands.click() ? "" : "no click";
}

// Three tabs loaded with /One, the last one shown: the menus hang over the pills of the two behind it.
// The last tab's id, or "" when a step failed.
std::string threeTabs(LiveTolva& tolva, const TestServer& server) {
  if (LiveTabs::loadFirst(tolva, server.url("/One"), "One").empty() || !tolva.clickPage() ||
      LiveTabs::openLoaded(tolva, server.url("/One"), "One").empty())
    return "";
  return LiveTabs::openLoaded(tolva, server.url("/One"), "One");
}

// ---- Two items chosen one after the other from the same menu, with the mouse ----

// Facts read back after a step: the probe and the tabs, and the pages' addresses.
struct Seen {
  json probe, tabs;
  std::string one, two;
};
using Done = std::function<bool(const Seen&)>;

struct MenuCase {
  const char* name;
  const char* menu;
  const char* first;
  Done firstDone;
  bool escapeBetween;  // Escape after the first, and what it leaves
  Done escaped;
  const char* second;
  bool secondOn;  // whether the second item is on when chosen
  Done secondDone;
};

json active(const json& tabs) {
  for (const auto& tab : tabs)
    if (tab["active"] == true) return tab;
  return json::object();
}

const MenuCase cases[] = {
    {"settings", "Tolva", "Settings…", [](const Seen& s) { return is(s.probe, "settings", true); }, true,
     [](const Seen& s) { return is(s.probe, "settings", false); }, "Welcome…", true,
     [](const Seen& s) { return is(s.probe, "welcome", true); }},
    // After Escape nothing is being found, so Find Next is there but does nothing.
    {"find", "Edit", "Find on Page…", [](const Seen& s) { return is(s.probe, "findBar", true); }, true,
     [](const Seen& s) { return is(s.probe, "findBar", false); }, "Find Next", false,
     [](const Seen& s) { return openItem(s.probe, "Edit", "Find Next").is_object(); }},
    {"history", "Tabs", "Back", [](const Seen& s) { return active(s.tabs)["url"] == s.one; }, false, nullptr,
     "Forward", true, [](const Seen& s) { return active(s.tabs)["url"] == s.two; }},
    {"newtabs", "File", "New Tab",
     [](const Seen& s) { return s.tabs.size() == 4 && active(s.tabs)["url"] == "" && active(s.tabs)["shy"] == false; },
     false, nullptr, "New Private Tab", true,
     [](const Seen& s) { return s.tabs.size() == 5 && active(s.tabs)["shy"] == true; }},
};

void PrintTo(const MenuCase& c, std::ostream* os) {
  *os << c.menu << " › " << c.first << (c.escapeBetween ? ", Escape, " : ", then ") << c.second;
}

class Menus : public testing::TestWithParam<MenuCase> {};

TEST_P(Menus, ASecondItemFromTheSameMenuLeavesTolvaRunning) {
  const MenuCase& c = GetParam();
  TestServer server;
  server.page("/One", titledPage("One"));
  server.page("/Two", titledPage("Two"));
  LiveTolva tolva(LiveTolva::probeFor(std::string("menus-") + c.name), false);
  // The toolkit handed a widget freed under it first warns that it is no widget: fatal here, so such a
  // fault ends the run every time rather than crashing only when the freed memory was reused.
  tolva.run.environment = {{"G_DEBUG", "fatal-criticals"}};
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  // Three loaded tabs, the last one shown with a page to go back from.
  const std::string id = threeTabs(tolva, server);
  ASSERT_FALSE(id.empty());
  auto window = tolva.window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/Two"), "Two"));
  ASSERT_TRUE(tolva.clickPage());
  const int behind = 2;

  Seen seen;
  seen.one = server.url("/One");
  seen.two = server.url("/Two");
  auto reached = [&](const Done& done) {
    return tolva.until([&] {
      if (!tolva.run.alive()) return true;
      seen.probe = probe(tolva);
      seen.tabs = LiveTabs::list(tolva);
      return done(seen);
    }, LiveTolva::patience) && tolva.run.alive();
  };

  // What a failed step leaves to read: how Tolva ended, or what it showed last.
  auto told = [&] {
    if (tolva.run.alive()) return seen.probe.dump() + "\n" + seen.tabs.dump();
    const int status = tolva.run.exitStatus;
    return "Tolva ended" + (WIFSIGNALED(status) ? " by signal " + std::to_string(WTERMSIG(status)) : std::string()) +
           "\n" + tolva.crashLog();
  };

  ASSERT_EQ(choose(tolva, *window, behind, c.menu, c.first, true), "") << told();
  ASSERT_TRUE(reached(c.firstDone)) << told();
  if (c.escapeBetween) {
    ASSERT_TRUE(tolva.hands.key("Escape"));
    ASSERT_TRUE(reached(c.escaped)) << told();
  }
  ASSERT_EQ(choose(tolva, *window, behind, c.menu, c.second, c.secondOn), "") << told();
  EXPECT_TRUE(reached(c.secondDone)) << told();
  // What the last click set off runs from the loop; the program must still answer after it.
  tolva::test::TestLoop::spin(1.0);
  ASSERT_TRUE(tolva.run.alive()) << told();
  EXPECT_EQ(tolva.crashLog(), "");
  EXPECT_TRUE(LiveTabs::answers(tolva));
}

// Find on Page… chosen with the mouse leaves the keyboard with the find field, not with the menu bar: what
// is typed next is looked for.
TEST(MenuFocus, FindChosenWithTheMouseTakesTheKeys) {
  TestServer server;
  server.page("/One", titledPage("One"));
  LiveTolva tolva(LiveTolva::probeFor("menus-find-keys"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(threeTabs(tolva, server).empty());
  auto window = tolva.window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_EQ(choose(tolva, *window, 2, "Edit", "Find on Page…", true), "");
  json seen;
  ASSERT_TRUE(tolva.until([&] { return is(seen = probe(tolva), "findBar", true); })) << seen.dump();
  ASSERT_TRUE(tolva.hands.type("On"));
  auto inFindBar = [](const json& focus) {
    if (!focus.is_object()) return false;
    for (const auto& name : focus["classes"])
      if (name == "find-bar") return true;
    return false;
  };
  EXPECT_TRUE(tolva.until([&] {
    seen = probe(tolva);
    return inFindBar(seen["focus"]) && seen["focus"]["text"] == "On";
  }, 10)) << seen["focus"].dump();
}

INSTANTIATE_TEST_SUITE_P(, Menus, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

}  // namespace menus_test
