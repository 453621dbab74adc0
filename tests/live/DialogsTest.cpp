#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::sizedPage;
using tolva::test::TestServer;

namespace {

// A page that is one big button: a click anywhere on it runs `onclick`.
std::string buttonPage(const std::string& title, const std::string& onclick) {
  return sizedPage(title, "<button style='position:fixed;inset:0;width:100%;height:100%' onclick=\"" + onclick +
                              "\">Go</button>");
}

std::string titleOf(LiveTolva& tolva, const std::string& id) {
  // The reply is held: a loop over a part of a temporary would read freed memory.
  const json tabs = tolva.ask({{"do", "tabs"}}, 30);
  for (const auto& tab : tabs["tabs"])
    if (tab["id"] == id) return tab.value("title", "");
  return "";
}

// The question window on screen whose title contains `part`, as the automation reports it.
std::optional<json> question(LiveTolva& tolva, const std::string& part) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  for (const auto& window : seen["windows"])
    if (window.value("visible", false) && window.value("title", "").find(part) != std::string::npos)
      return window;
  return std::nullopt;
}

struct DialogLoop : ::testing::Test {
  TestServer server;
  void SetUp() override { server.page("/loop", buttonPage("Loop", "for (;;) alert('again')")); }
  // The loop page in the first tab, clicked: its first alert is on screen. The alert's window, or none.
  std::optional<json> started(LiveTolva& tolva, std::string& id) {
    id = LiveTabs::first(tolva);
    std::optional<json> shown;
    if (LiveTabs::load(tolva, id, server.url("/loop"), "Loop") && tolva.clickPage())
      tolva.until([&] { return (shown = question(tolva, "127.0.0.1")).has_value(); }, 20);
    return shown;
  }
  // The tab went and Tolva lives on, with no dialog left behind.
  void closedAndAlive(LiveTolva& tolva, const std::string& id) {
    EXPECT_TRUE(tolva.until([&] { return !tolva.run.alive() || titleOf(tolva, id) != "Loop"; }, 20));
    EXPECT_TRUE(tolva.until([&] { return !tolva.run.alive() || !question(tolva, "127.0.0.1"); }, 20));
    EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
    EXPECT_EQ(tolva.crashLog(), "");
  }
};

// A page that alerts in a loop: from the second alert the person may stop its dialogs; the loop then runs
// without any, and the tab closes as usual.
TEST_F(DialogLoop, TheSecondAlertOffersToStopThePagesDialogs) {
  LiveTolva tolva(LiveTolva::probeFor("dialogs-stop"));
  ASSERT_TRUE(tolva.ready());
  std::string id;
  auto first = started(tolva, id);
  ASSERT_TRUE(first);
  ASSERT_TRUE(tolva.hands.key("Escape"));
  std::optional<json> second;
  ASSERT_TRUE(tolva.until([&] {
    second = question(tolva, "127.0.0.1");
    return second && (*second)["number"] != (*first)["number"];
  }, 20)) << "Escape ends an alert and the page's next one shows";
  // The offer's check box by its mnemonic, then the alert ends.
  ASSERT_TRUE(tolva.hands.key("alt+d"));
  ASSERT_TRUE(tolva.hands.key("Escape"));
  EXPECT_TRUE(tolva.until([&] { return !question(tolva, "127.0.0.1"); }, 20)) << "the page's dialogs stopped";

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+w"));
  closedAndAlive(tolva, id);
}

// While a dialog of the loop is on screen, Ctrl+W closes its tab.
TEST_F(DialogLoop, CtrlWOnTheDialogClosesItsTab) {
  LiveTolva tolva(LiveTolva::probeFor("dialogs-ctrlw"));
  ASSERT_TRUE(tolva.ready());
  std::string id;
  ASSERT_TRUE(started(tolva, id));
  ASSERT_TRUE(tolva.hands.key("ctrl+w"));
  closedAndAlive(tolva, id);
}

// Escape answers a confirmation as Cancel does.
TEST(Dialogs, EscapeCancelsAConfirmation) {
  TestServer server;
  server.page("/ask", buttonPage("Ask", "document.title = 'answer ' + confirm('Sure?')"));
  LiveTolva tolva(LiveTolva::probeFor("dialogs-confirm"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/ask"), "Ask"));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.until([&] { return question(tolva, "127.0.0.1").has_value(); }, 20));
  ASSERT_TRUE(tolva.hands.key("Escape"));
  EXPECT_TRUE(tolva.until([&] { return titleOf(tolva, id) == "answer false"; }, 20)) << titleOf(tolva, id);
}

// Return in the password field of the HTTP sign-in sends the name and password.
TEST(Dialogs, ReturnInTheSignInPasswordSignsIn) {
  TestServer server;
  server.signInPage("/locked", "Test", "anna", "secret", "<!doctype html><title>Inside</title><p>in</p>");
  LiveTolva tolva(LiveTolva::probeFor("dialogs-signin"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  tolva.ask({{"do", "go"}, {"id", id}, {"url", server.url("/locked")}});
  ASSERT_TRUE(tolva.until([&] { return question(tolva, "sign in").has_value(); }, 30));
  ASSERT_TRUE(tolva.hands.type("anna"));
  ASSERT_TRUE(tolva.hands.key("Tab"));
  ASSERT_TRUE(tolva.hands.type("secret"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  EXPECT_TRUE(tolva.until([&] { return titleOf(tolva, id) == "Inside"; }, 20)) << titleOf(tolva, id);
  EXPECT_FALSE(question(tolva, "sign in"));
}

// The titles of the upload questions, in each language.
struct UploadWords {
  const char* tongue;
  const char* folder;
  const char* files;
};

class UploadQuestion : public ::testing::TestWithParam<UploadWords> {};

// Clicking an upload field asks for what it takes: a folder for a folder field, files for any other.
TEST_P(UploadQuestion, AnUploadFieldAsksForWhatItTakes) {
  const UploadWords& words = GetParam();
  TestServer server;
  const std::string fills = " style='position:fixed;inset:0;width:100%;height:100%'>";
  server.page("/folder", sizedPage("Folder", "<input type=file webkitdirectory" + fills));
  server.page("/files", sizedPage("Files", "<input type=file multiple" + fills));
  LiveTolva tolva(LiveTolva::probeFor(std::string("dialogs-upload-") + words.tongue), false);
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", words.tongue}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  struct Field {
    const char* path;
    const char* title;
    std::string asked;
  };
  // The folder field again after the files one: each question follows the field clicked for it.
  for (const Field& field : {Field{"/folder", "Folder", words.folder}, Field{"/files", "Files", words.files},
                             Field{"/folder", "Folder", words.folder}}) {
    SCOPED_TRACE(field.path);
    ASSERT_TRUE(LiveTabs::load(tolva, id, server.url(field.path), field.title));
    ASSERT_TRUE(tolva.clickPage());
    std::optional<json> asked;
    ASSERT_TRUE(tolva.until([&] { return (asked = question(tolva, field.asked)).has_value(); }, 20))
        << tolva.ask({{"do", "probe"}}, 30)["windows"].dump();
    tolva.shot(std::string("upload-") + words.tongue + "-" + field.title);
    ASSERT_TRUE(tolva.hands.key("Escape"));
    ASSERT_TRUE(tolva.until([&] { return !question(tolva, field.asked); }, 20));
  }
  // A folder typed into its question and taken: the page gets the files inside it.
  const std::filesystem::path trip = tolva.run.support / "Trip";
  std::filesystem::create_directories(trip / "day");
  std::ofstream(trip / "a.txt") << "a";
  std::ofstream(trip / "day" / "b.txt") << "b";
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.until([&] { return question(tolva, words.folder).has_value(); }, 20));
  ASSERT_TRUE(tolva.hands.type(trip.string()));
  ASSERT_TRUE(tolva.hands.key("Return"));
  const std::string names = "[...document.querySelector('input').files].map(f => f.name).sort().join()";
  json got;
  EXPECT_TRUE(tolva.until([&] {
    got = tolva.ask({{"do", "eval"}, {"id", id}, {"js", names}}, 10);
    return got.value("value", json()) == "a.txt,b.txt";
  }, 20)) << got.dump();
}

INSTANTIATE_TEST_SUITE_P(Languages, UploadQuestion,
                         ::testing::Values(UploadWords{"en", "Choose a Folder", "Choose Files"},
                                           UploadWords{"ru", "Выбор папки", "Выбор файлов"}),
                         [](const auto& info) { return std::string(info.param.tongue); });

// One click lets a page open one window, however many it asks for.
TEST(Dialogs, OneClickOpensOneWindow) {
  TestServer server;
  server.page("/child", "<!doctype html><title>Child</title>");
  server.page("/many", buttonPage("Many",
                                  "let n = 0; for (let i = 0; i < 20; i++) if (window.open('/child?' + i)) n++; "
                                  "document.title = 'opened ' + n"));
  LiveTolva tolva(LiveTolva::probeFor("dialogs-popups"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, id, server.url("/many"), "Many"));
  ASSERT_TRUE(tolva.clickPage());
  EXPECT_TRUE(tolva.until([&] { return titleOf(tolva, id).rfind("opened", 0) == 0; }, 20));
  EXPECT_EQ(titleOf(tolva, id), "opened 1");
  EXPECT_EQ(tolva.ask({{"do", "tabs"}})["tabs"].size(), 2u);
}

// A window a page opens lands beside that page's tab, selected, and shows its own title.
TEST(Dialogs, AnOpenedWindowLandsBesideItsOpener) {
  TestServer server;
  server.page("/first", "<!doctype html><title>First</title>");
  server.page("/second", "<!doctype html><title>Second</title>");
  server.page("/opener", buttonPage("Opener", "window.open(document.title == 'Opener' ? '/first' : '/second'); "
                                              "document.title = 'Opened'"));
  LiveTolva tolva(LiveTolva::probeFor("dialogs-beside"));
  ASSERT_TRUE(tolva.ready());
  const std::string opener = LiveTabs::loadFirst(tolva, server.url("/opener"), "Opener");
  ASSERT_FALSE(opener.empty());
  json tabs;
  auto titles = [&](std::vector<std::string> wanted) {
    return tolva.until([&] {
      tabs = LiveTabs::list(tolva);
      std::vector<std::string> seen;
      for (const auto& tab : tabs) seen.push_back(tab.value("title", ""));
      return seen == wanted;
    }, 20);
  };
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(titles({"Opened", "First"})) << tabs.dump();
  EXPECT_EQ(tabs[1]["active"], true);
  // From the first tab again: the new window goes between it and the one it opened before.
  tolva.ask({{"do", "select"}, {"id", opener}});
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["active"] == true; }));
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(titles({"Opened", "Second", "First"})) << tabs.dump();
  EXPECT_EQ(tabs[1]["active"], true);
}

struct TabHistory : ::testing::Test {
  TestServer server;
  void SetUp() override {
    server.page("/one", "<!doctype html><title>One</title><p>one</p>");
    server.page("/two", "<!doctype html><title>Two</title><p>two</p>");
  }
  // One tab that went from /one to /two.
  std::string walk(LiveTolva& tolva) {
    const std::string id = LiveTabs::first(tolva);
    if (!LiveTabs::load(tolva, id, server.url("/one"), "One") || !LiveTabs::load(tolva, id, server.url("/two"), "Two")) return "";
    return id;
  }
};

// A closed tab comes back with its back/forward list.
TEST_F(TabHistory, AReopenedTabGoesBackToItsEarlierPage) {
  LiveTolva tolva(LiveTolva::probeFor("dialogs-reopen"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(walk(tolva).empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+w"));
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "tabs"}}, 5)["tabs"][0].value("title", "") != "Two"; }));
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+t"));
  // The reopened tab carries its title at once; Back is there only once its page is back, as a person
  // sees it, so the test waits for the page rather than the title.
  json tabs;
  ASSERT_TRUE(tolva.until([&] {
    tabs = tolva.ask({{"do", "tabs"}}, 5);
    for (const auto& tab : tabs["tabs"])
      if (tab.value("title", "") == "Two" && tab.value("view", "") == server.url("/two") && tab["loading"] == false)
        return true;
    return false;
  }, 20)) << tabs.dump();
  std::string reopened;
  for (const auto& tab : tabs["tabs"])
    if (tab.value("title", "") == "Two") reopened = tab["id"];
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+bracketleft"));
  EXPECT_TRUE(tolva.until([&] { return titleOf(tolva, reopened) == "One"; }, 20)) << titleOf(tolva, reopened);
}

// Alt+Left and Alt+Right move through history and F5 reloads, beside the Ctrl chords.
TEST_F(TabHistory, AltArrowsAndF5) {
  LiveTolva tolva(LiveTolva::probeFor("dialogs-keys"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = walk(tolva);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("alt+Left"));
  EXPECT_TRUE(tolva.until([&] { return titleOf(tolva, id) == "One"; }, 20)) << titleOf(tolva, id);
  ASSERT_TRUE(tolva.hands.key("alt+Right"));
  EXPECT_TRUE(tolva.until([&] { return titleOf(tolva, id) == "Two"; }, 20)) << titleOf(tolva, id);
  const int before = server.hits("/two");
  ASSERT_TRUE(tolva.hands.key("F5"));
  EXPECT_TRUE(tolva.until([&] { return server.hits("/two") > before; }, 20)) << "F5 fetched the page again";
}

}  // namespace
