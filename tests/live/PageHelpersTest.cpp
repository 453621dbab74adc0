/*
 * Drives a running browser with real keys and pointer input, then reads the outcome back through
 * its automation replies and, for hidden elements, from the store on disk. Each test serves its
 * own pages, writes the settings, and only then starts the program and loads a first tab, whose id
 * the later questions carry. The program answers on its own schedule, so effects of input are
 * polled for rather than read once. Pointer positions are worked out from the page's frame as the
 * probe reports it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "core/AtomicFile.h"

using nlohmann::json;
using tolva::AtomicFile;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace page_helpers_test {

// With no body margin the banner fills the page's top 220 pixels, and the text starts 60 below it,
// at 280. A click 60 pixels down can therefore only land on the banner.
const char* bannerPage = R"(<!doctype html><title>Site</title><body style="margin:0">
<div id="banner" style="height:220px;background:#c33;color:#fff">Buy now</div>
<p id="text" style="margin-top:60px">The text we came for.</p></body>)";

// Replaces the whole file, so each call has to pass every setting its test wants. It must run
// before start(), and the folder may not exist yet at that point.
void settings(LiveTolva& tolva, const json& values) {
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  std::ofstream(tolva.run.settingsFile()) << values.dump();
}

json probe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}}, 30); }

// Waits until the page area has a height, since callers divide by it or aim inside it. If the wait
// runs out, the last frame seen is returned, which is null when the probe gave no object; callers
// assert on is_array().
json pageFrame(LiveTolva& tolva) {
  json frame;
  tolva.until([&] {
    json seen = probe(tolva);
    frame = seen.is_object() ? seen["pageFrame"] : json();
    return frame.is_array() && frame.size() == 4 && frame[3].get<int>() > 0;
  }, 30);
  return frame;
}

// Gives the computed display, so "none" means hidden by whatever rule did it. The element id is
// pasted into the script inside single quotes and must not contain one. A result that is not a
// string comes back as "".
std::string shown(LiveTolva& tolva, const std::string& id, const std::string& element) {
  json value = tolva.ask({{"do", "eval"}, {"id", id},
                          {"js", "getComputedStyle(document.getElementById('" + element + "')).display"}}, 30)["value"];
  return value.is_string() ? value.get<std::string>() : "";
}

std::string addressOf(LiveTolva& tolva, const std::string& id) {
  for (const auto& tab : LiveTabs::list(tolva))
    if (tab["id"] == id) return tab.value("url", "");
  return "";
}

// Null covers both a missing button list and a list without that text, so callers can poll until
// the frame is an array.
json buttonNamed(LiveTolva& tolva, const std::string& text) {
  json seen = probe(tolva);
  if (!seen.is_object() || !seen["hiddenButtons"].is_array()) return json();
  for (const auto& button : seen["hiddenButtons"])
    if (button["text"] == text) return button["frame"];
  return json();
}

// Hide mode, then a real click on the banner: it goes, stays gone after a reload and after a restart, and
// the review panel's "Restore all" brings it back.
TEST(PageHelpers, AnElementPickedWithThePointerStaysHiddenUntilRestored) {
  TestServer server;
  server.page("/site", bannerPage);
  LiveTolva tolva(LiveTolva::probeFor("veil"), false);
  settings(tolva, {{"bench", true}});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  std::string id = LiveTabs::loadFirst(tolva, server.url("/site"), "Site");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(shown(tolva, id, "banner"), "block");

  ASSERT_TRUE(tolva.hands.key("ctrl+shift+h"));
  // The crosshair shows that hide mode has reached the page. A click sent earlier would go to the
  // page as an ordinary one.
  ASSERT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "document.documentElement.style.cursor"}}, 30)["value"] ==
           "crosshair";
  }, 30));
  json frame = pageFrame(tolva);
  ASSERT_TRUE(frame.is_array());
  // clickIn takes fractions of the frame: in a page 600 high, 60.0 / 600 is 0.1, which is 60
  // pixels down, inside the banner.
  ASSERT_TRUE(tolva.clickIn(frame, 0.5, 60.0 / frame[3].get<int>()));
  ASSERT_TRUE(tolva.until([&] { return shown(tolva, id, "banner") == "none"; }, 30));
  EXPECT_EQ(shown(tolva, id, "text"), "block");
  ASSERT_TRUE(tolva.hands.key("Escape"));  // hide mode ends; the next click is the page's again

  // The store has it on disk under the site's key.
  const auto file = tolva.run.support / "hidden.json";
  // The program is stopped further down, so the entry must be on disk first. Parsing without
  // exceptions turns a half-written file into a value that contains nothing, and the wait simply
  // goes on.
  ASSERT_TRUE(tolva.until([&] {
    auto text = AtomicFile::read(file);
    return text && json::parse(*text, nullptr, false).contains("127.0.0.1");
  }, 30));

  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/site"), "Site"));
  EXPECT_EQ(shown(tolva, id, "banner"), "none");

  tolva.run.stop();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  // The id from before the restart is not reused; the new run's first tab supplies its own.
  id = LiveTabs::loadFirst(tolva, server.url("/site"), "Site");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(shown(tolva, id, "banner"), "none");

  tolva.ask({{"do", "ui"}, {"hidden", true}});
  json restoreAll;
  // The assignment inside the condition keeps the frame that ended the wait, ready for the click
  // below.
  ASSERT_TRUE(tolva.until([&] { return (restoreAll = buttonNamed(tolva, "Restore all")).is_array(); }, 30));
  ASSERT_TRUE(tolva.clickIn(restoreAll));
  // No reload comes in between: the banner has to return in the page already open.
  ASSERT_TRUE(tolva.until([&] { return shown(tolva, id, "banner") == "block"; }, 30));
  ASSERT_TRUE(tolva.until([&] {
    auto text = AtomicFile::read(file);
    return text && !json::parse(*text, nullptr, false).contains("127.0.0.1");
  }, 30));
}

// With "links.peek" on, a shift-click on a link opens its page over the window and the page stays; Escape
// puts the peek away.
TEST(PageHelpers, AShiftClickPeeksAndEscapeClosesIt) {
  TestServer server;
  server.page("/links", R"(<!doctype html><title>Links</title><body style="margin:0">
<a id="go" href="/target" style="display:block;height:300px;background:#39c">Target</a></body>)");
  server.page("/target", "<!doctype html><title>Target</title><p>There.");
  LiveTolva tolva(LiveTolva::probeFor("peek"), false);
  settings(tolva, {{"bench", true}, {"links.peek", true}});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/links"), "Links");
  ASSERT_FALSE(id.empty());
  json frame = pageFrame(tolva);
  ASSERT_TRUE(frame.is_array());
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  const int x = at->first + frame[0].get<int>() + frame[2].get<int>() / 2;
  // 100 pixels down lies within the link's 300, and as a block it spans the page's width, so the
  // middle is on it too.
  const int y = at->second + frame[1].get<int>() + 100;
  // One sequence holds shift across the click and releases it after, so the later Escape is
  // pressed without shift.
  ASSERT_TRUE(tolva.hands.run({"mousemove", std::to_string(x), std::to_string(y), "keydown", "shift", "click", "1",
                               "keyup", "shift"}));
  ASSERT_TRUE(tolva.until([&] { return probe(tolva)["peek"] == server.url("/target"); }, 30));
  // The tab behind keeps its address and no second tab appears, which tells a peek from a
  // navigation or a new tab.
  EXPECT_EQ(addressOf(tolva, id), server.url("/links"));
  EXPECT_EQ(LiveTabs::list(tolva).size(), 1u);

  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(tolva.until([&] { return probe(tolva)["peek"] == ""; }, 30));
  EXPECT_EQ(LiveTabs::list(tolva).size(), 1u);
}

// Two notches of the horizontal wheel to the left over the page go back.
TEST(PageHelpers, AWheelPullGoesBack) {
  TestServer server;
  server.page("/one", "<!doctype html><title>One</title><p>One");
  server.page("/two", "<!doctype html><title>Two</title><p>Two");
  LiveTolva tolva(LiveTolva::probeFor("pull"), false);
  settings(tolva, {{"bench", true}});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/one"), "One");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/two"), "Two"));
  json frame = pageFrame(tolva);
  auto at = tolva.origin();
  ASSERT_TRUE(at && frame.is_array());
  const int x = at->first + frame[0].get<int>() + frame[2].get<int>() / 2;
  const int y = at->second + frame[1].get<int>() + frame[3].get<int>() / 2;
  // Button 6 is the wheel's leftward notch under X11. The two loads above give the tab an earlier
  // page to go back to.
  ASSERT_TRUE(tolva.hands.run({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", "2",
                               "--delay", "60", "6"}));
  ASSERT_TRUE(tolva.until([&] { return addressOf(tolva, id) == server.url("/one"); }, 30));
}

// The automation's peek and pull commands.
TEST(PageHelpersCommands, PeekAndPullAnswerAsTheySay) {
  TestServer server;
  server.page("/one", "<!doctype html><title>One</title><p>One");
  server.page("/two", "<!doctype html><title>Two</title><p>Two");
  LiveTolva tolva(LiveTolva::probeFor("peekpull"), false);
  settings(tolva, {{"bench", true}});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/one"), "One");
  ASSERT_FALSE(id.empty());

  const json refused = {{"error", "peek needs a tab in front and an address"}};
  struct Row {
    json request;
    json reply;
  } rows[] = {
      {{{"do", "peek"}, {"url", "close"}}, {{"peek", ""}}},
      {{{"do", "peek"}}, refused},
      {{{"do", "peek"}, {"url", 5}}, refused},
      {{{"do", "peek"}, {"url", ""}}, refused},
      {{{"do", "peek"}, {"url", "file:///etc/hostname"}}, refused},
      {{{"do", "peek"}, {"url", server.url("/two")}}, {{"peek", server.url("/two")}}},
      {{{"do", "peek"}, {"url", "close"}}, {{"peek", ""}}},
      {{{"do", "pull"}, {"dx", "far"}}, {{"error", "pull needs a loaded tab and a distance"}}},
  };
  // The rows run in order against one browser, and replies must match exactly. "close" is answered
  // alike with or without a peek open, and the last one clears the peek from /two before the pulls
  // below.
  for (const auto& row : rows) EXPECT_EQ(tolva.ask(row.request), row.reply) << row.request.dump();

  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/two"), "Two"));
  // Two history entries, /one and /two, must exist before a pull can go back.
  ASSERT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "eval"}, {"id", id}, {"js", "history.length"}}, 30)["value"] == 2;
  }, 30));
  // Too little travel leads nowhere; a long pull towards back goes back.
  EXPECT_EQ(tolva.ask({{"do", "pull"}, {"dx", 20}, {"ms", 400}}),
            json({{"before", server.url("/two")}, {"after", server.url("/two")}}));
  // Has to follow the short pull, because it leaves the tab on /one. A positive dx pulls towards
  // back.
  EXPECT_EQ(tolva.ask({{"do", "pull"}, {"dx", 120}, {"steps", 6}, {"ms", 400}}),
            json({{"before", server.url("/two")}, {"after", server.url("/one")}}));
}

}  // namespace page_helpers_test
