#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "PrimaryOwner.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::PrimaryOwner;
using tolva::test::TestServer;

namespace {

bool load(LiveTolva& tolva, const std::string& id, const std::string& url, const std::string& title) {
  return LiveTabs::load(tolva, id, url, title);
}

json address(LiveTolva& tolva) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() ? seen["address"] : json();
}

// Waits until the address field, as drawn, holds the text and has the keyboard.
bool fieldHolds(LiveTolva& tolva, const std::string& text, json* seen, double seconds = 10) {
  return tolva.until([&] {
    *seen = address(tolva);
    return (*seen)["text"] == text && (*seen)["focused"] == true;
  }, seconds);
}

bool titleIs(LiveTolva& tolva, const std::string& id, const std::string& title, json* seen) {
  return tolva.until([&] {
    *seen = LiveTabs::list(tolva);
    for (const auto& tab : *seen)
      if (tab["id"] == id) return tab["title"] == title;
    return false;
  }, 30);
}

struct Served {
  TestServer server;
  std::string port;
  Served() {
    server.page("/", "<!doctype html><title>Home</title><p>Home page.</p>");
    server.page("/gallery", "<!doctype html><title>Gallery</title><p>Pictures.</p>");
    const std::string root = server.url("/");
    port = root.substr(std::string("http://127.0.0.1:").size());
    port.pop_back();
  }
};

// Opens the address field over a loaded page with Ctrl+L, as a person does, and waits until it has the keys.
bool openField(LiveTolva& tolva) {
  if (!tolva.clickPage() || !tolva.hands.key("ctrl+l")) return false;
  return tolva.until([&] { return address(tolva)["focused"] == true; }, 10);
}

// A page visited on the test server's port: what typing offers and where Return leads keep that port.
TEST(Address, TypedTextLeadsToThePortThePageWasVisitedOn) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-port"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, site.server.url("/gallery"), "Gallery");
  ASSERT_FALSE(id.empty());
  const std::string hostPort = "127.0.0.1:" + site.port;

  struct Case {
    std::string typed;
    std::string shown;  // the field with its completion
    std::string title;  // what Return loads
  };
  const std::vector<Case> cases{
      {"127", hostPort, "Home"},
      {hostPort + "/ga", hostPort + "/gallery", "Gallery"},
      {"127.0.0.1/gal", "127.0.0.1/gallery", "Gallery"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Somewhere else first, so that the load to come shows.
    const bool home = c.title == "Home";
    ASSERT_TRUE(load(tolva, id, site.server.url(home ? "/gallery" : "/"), home ? "Gallery" : "Home"));
    ASSERT_TRUE(openField(tolva)) << address(tolva).dump();
    ASSERT_TRUE(tolva.hands.type(c.typed));
    json seen;
    EXPECT_TRUE(fieldHolds(tolva, c.shown, &seen)) << seen.dump();
    ASSERT_TRUE(tolva.hands.key("Return"));
    EXPECT_TRUE(titleIs(tolva, id, c.title, &seen)) << seen.dump();
    json tab = LiveTabs::list(tolva)[0];
    EXPECT_NE(tab["url"].get<std::string>().find(hostPort), std::string::npos) << tab.dump();
  }
}

// Text selected in another program stays the one to paste while an address is typed and completed: every
// program on the display hears of each change of that selection. A selection of the person's own takes it.
TEST(Address, TheCompletionLeavesOtherProgramsTheirSelection) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-primary"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, site.server.url("/gallery"), "Gallery");
  ASSERT_FALSE(id.empty());
  // A new tab's empty field: nothing of the window's own is selected when the other program selects.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  json empty;
  ASSERT_TRUE(fieldHolds(tolva, "", &empty)) << empty.dump();
  PrimaryOwner terminal(tolva.screen.name());
  ASSERT_TRUE(terminal.took());
  const std::string hostPort = "127.0.0.1:" + site.port;

  // The completion acts as a selection would: typing goes on over it, Backspace takes it away alone,
  // Right accepts it.
  struct Step {
    std::string keys;  // typed, or a key name after "key:"
    std::string shown;
  };
  const std::vector<Step> steps{
      {"127", hostPort},
      {".0", hostPort},
      {"key:BackSpace", "127.0"},
      {".0.1:" + site.port + "/ga", hostPort + "/gallery"},
      {"key:Right", hostPort + "/gallery"},
      {"?x", hostPort + "/gallery?x"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    if (step.keys.rfind("key:", 0) == 0) ASSERT_TRUE(tolva.hands.key(step.keys.substr(4)));
    else ASSERT_TRUE(tolva.hands.type(step.keys));
    json seen;
    EXPECT_TRUE(fieldHolds(tolva, step.shown, &seen)) << seen.dump();
    EXPECT_TRUE(terminal.holds());
  }
  ASSERT_TRUE(tolva.hands.key("BackSpace"));
  ASSERT_TRUE(tolva.hands.key("BackSpace"));
  json seen;
  ASSERT_TRUE(fieldHolds(tolva, hostPort + "/gallery", &seen)) << seen.dump();
  ASSERT_TRUE(tolva.hands.key("Return"));
  EXPECT_TRUE(tolva.until([&] {
    seen = LiveTabs::list(tolva);
    for (const auto& tab : seen)
      if (tab["active"] == true) return tab["title"] == "Gallery";
    return false;
  }, 30)) << seen.dump();
  EXPECT_TRUE(terminal.holds());

  // Selecting the address by hand is the person's own selection.
  ASSERT_TRUE(openField(tolva)) << address(tolva).dump();
  PrimaryOwner again(tolva.screen.name());
  ASSERT_TRUE(again.took());
  ASSERT_TRUE(tolva.hands.key("End"));
  ASSERT_TRUE(tolva.hands.key("shift+Home"));
  EXPECT_TRUE(tolva.until([&] { return !again.holds(); }, 10));
}

// The visited page is offered when its address is typed with the port, and picking the offer opens it.
TEST(Address, TheAddressWithItsPortOffersTheVisitedPage) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-offer"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, site.server.url("/gallery"), "Gallery");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(load(tolva, id, site.server.url("/"), "Home"));
  ASSERT_TRUE(openField(tolva)) << address(tolva).dump();
  ASSERT_TRUE(tolva.hands.type("127.0.0.1:" + site.port + "/"));
  json seen;
  ASSERT_TRUE(tolva.until([&] {
    seen = address(tolva);
    for (const auto& key : seen["offers"])
      if (key == "127.0.0.1/gallery") return true;
    return false;
  }, 10)) << seen.dump();
  // The gallery row, picked with the arrows, opens the page visited.
  int row = 0;
  for (const auto& key : seen["offers"]) {
    if (key == "127.0.0.1/gallery") break;
    ++row;
  }
  for (int i = 0; i <= row; ++i) ASSERT_TRUE(tolva.hands.key("Down"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  EXPECT_TRUE(titleIs(tolva, id, "Gallery", &seen)) << seen.dump();
}

// Ctrl+L on a loaded page opens the field on that page's address, ready to be typed over.
TEST(Address, CtrlLOnALoadedPageShowsItsAddress) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-ctrll"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, site.server.url("/gallery"), "Gallery");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  json seen;
  EXPECT_TRUE(fieldHolds(tolva, site.server.url("/gallery"), &seen)) << seen.dump();
}

// Keys typed the moment the window is up land in the field.
TEST(Address, KeysTypedAtOnceLandInTheField) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-early"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
  ASSERT_TRUE(tolva.hands.type("early words"));
  json seen;
  EXPECT_TRUE(fieldHolds(tolva, "early words", &seen)) << seen.dump();
}

// The history panel's search box takes the keys typed right after the panel opens.
TEST(Address, HistorySearchTakesKeysAtOnce) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-history"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(load(tolva, LiveTabs::first(tolva), site.server.url("/gallery"), "Gallery"));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+y"));
  ASSERT_TRUE(tolva.hands.type("gall"));
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}}, 5);
    if (!seen["focus"].is_object() || seen["focus"]["text"] != "gall") return false;
    for (const auto& c : seen["focus"]["classes"])
      if (c == "history-panel") return true;
    return false;
  }, 10)) << seen["focus"].dump() << " history " << seen["history"];
}

// A panel opened over a blank tab has the window to itself: the field is not drawn over its first row
// until the person asks for it with Ctrl+L.
TEST(Address, APanelOverABlankTabKeepsTheFieldAwayUntilCtrlL) {
  LiveTolva tolva(LiveTolva::probeFor("address-panel"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  json seen;
  ASSERT_TRUE(tolva.until([&] { return (seen = address(tolva))["shown"] == true; }, 20)) << seen.dump();
  tolva.ask({{"do", "ui"}, {"passwords", true}});
  EXPECT_TRUE(tolva.until([&] { return (seen = address(tolva))["shown"] == false; }, 20)) << seen.dump();
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  EXPECT_TRUE(tolva.until([&] { return (seen = address(tolva))["shown"] == true; }, 20)) << seen.dump();
  ASSERT_TRUE(tolva.hands.key("Escape"));
  tolva.ask({{"do", "ui"}, {"passwords", false}});
  EXPECT_TRUE(tolva.until([&] { return (seen = address(tolva))["shown"] == true; }, 20)) << seen.dump();
}

// With Russian chosen, the history panel's title and day captions are Russian; the field's prompt stays
// English in every language.
TEST(Address, RussianTextsInTheFieldAndTheHistoryPanel) {
  Served site;
  LiveTolva tolva(LiveTolva::probeFor("address-ru"), false);
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << R"({"bench": true, "tongue": "ru"})";
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = address(tolva);
    return seen["placeholder"] == "Enter a web address";
  }, 20)) << seen.dump();
  ASSERT_TRUE(load(tolva, LiveTabs::first(tolva), site.server.url("/gallery"), "Gallery"));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+y"));
  auto has = [](const json& labels, const std::string& text) {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
  };
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}}, 5)["labels"];
    return has(seen, "История") && has(seen, "Сегодня");
  }, 20)) << seen.dump();
  EXPECT_FALSE(has(seen, "History"));
}

}  // namespace
