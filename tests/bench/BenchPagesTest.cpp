/*
 * Drives a Bench inside the test process against pages from a local server, covering the commands
 * that open, wait for, read, script, click and picture pages, and those that change and report the
 * window's state. Each test builds its own PageBench, whose ask turns the callback of
 * Bench::handle into a return value by running the main loop. Most page tests begin with
 * openAndWait, because a page must have loaded before its text or elements can be relied on.
 * Pictures and files go to temporary folders, and the written images are loaded again to check
 * them.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>

#include "StageHost.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TestServer.h"
#include "bench/Bench.h"
#include "bench/BenchServer.h"
#include "bench/BenchPicture.h"
#include "bench/BenchRoom.h"

using nlohmann::json;
using tolva::Bench;
using tolva::test::StageHost;
using tolva::test::TempDir;
using tolva::test::TestLoop;
using tolva::test::TestServer;

namespace {

// The script records events in a log that the tests read back with eval. It is also set on window
// because a top-level const does not become a property of window. The submit handler prevents the
// navigation, which would otherwise throw the log away. The last button has a fixed place and
// size, so the point where a click lands can be worked out.
const char* formPage = R"(<!doctype html><title>Form</title>
<body>
<p id=out>nothing yet</p>
<input id=name>
<div id=edit contenteditable>old</div>
<form id=f action="/sent"><input id=inner name=q><button id=go type=button>Go</button></form>
<button id=press onclick="document.getElementById('out').textContent = 'pressed by ' + document.getElementById('name').value">Press me</button>
<button id=trusted style="position:absolute; left:100px; top:200px; width:120px; height:40px">Really</button>
<script>
  window.pageSecret = 'page';
  const log = [];
  window.log = log;
  const name = document.getElementById('name');
  name.addEventListener('input', () => log.push('input'));
  name.addEventListener('change', () => log.push('change'));
  document.getElementById('edit').addEventListener('input', e => log.push('edit:' + e.data));
  document.getElementById('f').addEventListener('submit', e => { e.preventDefault(); log.push('submit'); });
  document.getElementById('trusted').addEventListener('click', e => log.push('click:' + e.isTrusted + ':' + e.clientX + ',' + e.clientY));
</script>)";

// A server, a host and a started bench for one test. Members are destroyed in reverse order, so
// the bench goes first, while the host it was started with and the server still exist.
struct PageBench {
  TestServer server;
  StageHost host;
  Bench bench;
  PageBench() {
    server.page("/form", formPage);
    server.page("/hello", "<!doctype html><title>Hello</title><body><h1>Hello, bench</h1><p>second line</p>");
    // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(bench.start(host)) << bench.problem();
  }
  // Returns the first reply, or a null json when none comes in time. The default of 40 seconds is
  // longer than the 20 the tests give to wait, so the command's own timeout is reported before
  // this one runs out.
  json ask(const json& request, double seconds = 40) {
    auto got = std::make_shared<std::optional<json>>();
    // The optional is shared with the callback, which may run after the time limit has ended this
    // call. Later replies to the same request are dropped.
    bench.handle(request, [got](const json& reply) {
      if (!*got) *got = tolva::BenchServer::plain(reply);
    });
    TestLoop::runUntil([&] { return got->has_value(); }, seconds);
    return got->value_or(json());
  }
  // Opens a path of the local server and returns the tab's id once loading has ended. The new tab
  // must not become the active one, so tests that need it shown have to select it.
  std::string openAndWait(const std::string& path) {
    json opened = ask({{"do", "open"}, {"url", server.url(path)}});
    EXPECT_EQ(opened["bench"], true);
    EXPECT_EQ(opened["active"], false);
    json waited = ask({{"do", "wait"}, {"id", opened["id"]}, {"seconds", 20}});
    EXPECT_FALSE(waited.contains("timeout")) << waited.dump();
    EXPECT_EQ(waited["loading"], false);
    return opened["id"];
  }
};

}  // namespace

TEST(BenchPages, OpensWaitsAndReadsAPage) {
  PageBench b;
  const std::string id = b.openAndWait("/hello");
  json text = b.ask({{"do", "text"}, {"id", id}});
  EXPECT_EQ(text["text"], "Hello, bench\n\nsecond line");
  EXPECT_EQ(text["truncated"], false);
  EXPECT_EQ(text["url"], b.server.url("/hello"));
  EXPECT_EQ(text["title"], "Hello");
  json tabs = b.ask({{"do", "tabs"}});
  ASSERT_EQ(tabs["tabs"].size(), 1u);
  EXPECT_EQ(tabs["tabs"][0]["view"], b.server.url("/hello"));
  // The exact count of fields for a tab; adding or removing one in the reply means changing this
  // number.
  EXPECT_EQ(tabs["tabs"][0].size(), 18u) << tabs.dump();
  EXPECT_EQ(tabs["tabs"][0]["pinned"], false);
  EXPECT_EQ(tabs["tabs"][0]["stale"], false);
  EXPECT_TRUE(tabs["tabs"][0].contains("process")) << tabs.dump();
  EXPECT_TRUE(b.bench.hasRoom());
}

TEST(BenchPages, CutsALongTextAtItsLimit) {
  PageBench b;
  // One character over the limit of 120000, while the next page has exactly that many: 119999
  // letters and one é.
  b.server.page("/long", "<!doctype html><body>" + std::string(120001, 'a'));
  b.server.page("/exact", "<!doctype html><body>" + std::string(119999, 'a') + "\xc3\xa9");
  json cut = b.ask({{"do", "text"}, {"id", b.openAndWait("/long")}});
  EXPECT_EQ(cut["text"].get<std::string>().size(), 120000u);
  EXPECT_EQ(cut["truncated"], true);
  json whole = b.ask({{"do", "text"}, {"id", b.openAndWait("/exact")}});
  EXPECT_EQ(whole["truncated"], false);
  EXPECT_EQ(whole["text"].get<std::string>().size(), 120001u);  // 120,000 characters, one of two bytes
}

TEST(BenchPages, EvaluatesScriptsInThePageOrInTheProgramsWorld) {
  PageBench b;
  const std::string id = b.openAndWait("/form");
  struct Case {
    json request;
    json reply;
  };
  // Scripts see the page's own globals unless the world is "varnel"; another name falls back to
  // the page. An undefined result is reported as null, and a js value that is not a text is
  // refused.
  const Case cases[] = {
      {{{"js", "1 + 1"}}, {{"value", 2}}},
      {{{"js", "({a: [1, 'x', null]})"}}, {{"value", {{"a", {1, "x", nullptr}}}}}},
      {{{"js", "undefined"}}, {{"value", nullptr}}},
      {{{"js", "window.pageSecret"}}, {{"value", "page"}}},
      {{{"js", "typeof window.pageSecret"}, {"world", "varnel"}}, {{"value", "undefined"}}},
      {{{"js", "typeof window.pageSecret"}, {"world", "other"}}, {{"value", "string"}}},
      {{{"js", 5}}, {{"error", "eval needs js"}}},
  };
  // Taken by copy, because the command and the id are added to each request.
  for (auto c : cases) {
    c.request["do"] = "eval";
    c.request["id"] = id;
    EXPECT_EQ(b.ask(c.request), c.reply) << c.request.dump();
  }
  json thrown = b.ask({{"do", "eval"}, {"id", id}, {"js", "throw new Error('boom')"}});
  // The wording around the message belongs to the script engine, so only the thrown text is looked
  // for.
  ASSERT_TRUE(thrown.contains("error")) << thrown.dump();
  EXPECT_NE(thrown["error"].get<std::string>().find("boom"), std::string::npos);
  // A Date is an object, but it has to arrive as a text and not as an empty object.
  json date = b.ask({{"do", "eval"}, {"id", id}, {"js", "new Date(0)"}});
  EXPECT_TRUE(date["value"].is_string()) << date.dump();
  // This request lacks both a real tab and its script; the tab is checked first.
  EXPECT_EQ(b.ask({{"do", "eval"}, {"id", "zz"}}), json({{"error", "no tab “zz” — see tabs"}}));
}

TEST(BenchPages, ClicksTypesAndSubmitsInThePage) {
  PageBench b;
  const std::string id = b.openAndWait("/form");
  // Quotes, a backslash and a line break show that the text reaches the page as data and cannot
  // end the script that carries it. A single-line input drops the line break, so the check below
  // stops at the backslash.
  EXPECT_EQ(b.ask({{"do", "type"}, {"id", id}, {"selector", "#name"}, {"text", "Ada \"quoted\" \\ \n"}}),
            json({{"ok", true}}));
  EXPECT_EQ(b.ask({{"do", "click"}, {"id", id}, {"selector", "#press"}}), json({{"ok", true}}));
  json text = b.ask({{"do", "text"}, {"id", id}});
  EXPECT_NE(text["text"].get<std::string>().find("pressed by Ada \"quoted\" \\"), std::string::npos) << text.dump();
  EXPECT_EQ(b.ask({{"do", "type"}, {"id", id}, {"selector", "#edit"}, {"text", "new"}}), json({{"ok", true}}));
  // The button is of type button and would not submit by itself; the command has to find the form
  // around it.
  EXPECT_EQ(b.ask({{"do", "submit"}, {"id", id}, {"selector", "#go"}}), json({{"ok", true}}));
  // The first typing gives input and change, the editable element gives an input event carrying
  // its data, and the form gives submit. Clicking the other button logs nothing.
  EXPECT_EQ(b.ask({{"do", "eval"}, {"id", id}, {"js", "window.log.join(' ')"}}),
            json({{"value", "input change edit:new submit"}}));
  // Typing without a text empties the field and is not an error.
  EXPECT_EQ(b.ask({{"do", "type"}, {"id", id}, {"selector", "#name"}}), json({{"ok", true}}));
  EXPECT_EQ(b.ask({{"do", "eval"}, {"id", id}, {"js", "document.getElementById('name').value"}}),
            json({{"value", ""}}));

  EXPECT_EQ(b.ask({{"do", "click"}, {"id", id}}), json({{"error", "click needs a selector"}}));
  EXPECT_EQ(b.ask({{"do", "click"}, {"id", id}, {"selector", "#none"}}), json({{"error", "nothing matches #none"}}));
  EXPECT_EQ(b.ask({{"do", "submit"}, {"id", id}, {"selector", "#press"}}),
            json({{"error", "no form around #press"}}));
  // The text= form that tap understands is not a valid CSS selector, so click must report an
  // invalid selector and not an element that was not found.
  json invalid = b.ask({{"do", "click"}, {"id", id}, {"selector", "text=Press me"}});
  ASSERT_TRUE(invalid.contains("error"));
  EXPECT_NE(invalid["error"], "nothing matches text=Press me");
}

TEST(BenchPages, TapsWithARealPointerClick) {
  PageBench b;
  const std::string id = b.openAndWait("/form");
  // The text is matched without regard to case or the blanks around it.
  json tapped = b.ask({{"do", "tap"}, {"id", id}, {"selector", "text=  REALLY "}});
  ASSERT_EQ(tapped["ok"], true) << tapped.dump();
  // The middle of the button: 100 + 120 / 2 is 160 and 200 + 40 / 2 is 220.
  EXPECT_EQ(tapped["at"], json({160, 220}));
  // The reply to tap may come before the page has handled the click, so the log is polled until it
  // holds something.
  ASSERT_TRUE(TestLoop::runUntil(
      [&] {
        return b.ask({{"do", "eval"}, {"id", id}, {"js", "window.log.join(' ')"}})["value"] != "";
      },
      10));
  // isTrusted is true only for events the browser itself makes from input, so a click() called
  // from a script would fail here.
  EXPECT_EQ(b.ask({{"do", "eval"}, {"id", id}, {"js", "window.log.join(' ')"}}),
            json({{"value", "click:true:160,220"}}));
  EXPECT_EQ(b.ask({{"do", "tap"}, {"id", id}, {"selector", "text=absent"}}),
            json({{"error", "nothing matches text=absent"}}));
  EXPECT_EQ(b.ask({{"do", "tap"}, {"id", id}}), json({{"error", "no tab “" + id + "” — see tabs"}}));
}

TEST(BenchPages, WritesShotsOfAPage) {
  PageBench b;
  TempDir dir;
  const std::string id = b.openAndWait("/hello");
  const std::string path = (dir / "page.png").string();
  json full = b.ask({{"do", "shot"}, {"id", id}, {"path", path}});
  // Without a width the shot has the full size of the page's view, 1280 by 800.
  EXPECT_EQ(full, json({{"path", path}, {"width", 1280}, {"height", 800}}));
  GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(tolva::BenchPicture::blank(texture));
  g_object_unref(texture);
  // A file already there is kept unless the script asks for it to be replaced.
  const auto before = std::filesystem::file_size(path);
  json kept = b.ask({{"do", "shot"}, {"id", id}, {"path", path}, {"width", 640}});
  ASSERT_TRUE(kept.contains("error")) << kept.dump();
  EXPECT_EQ(std::filesystem::file_size(path), before);
  json small = b.ask({{"do", "shot"}, {"id", id}, {"path", path}, {"width", 640}, {"replace", true}});
  EXPECT_EQ(small["width"], 640);
  // The height follows the width in proportion: 800 * 640 / 1280 is 400.
  EXPECT_EQ(small["height"], 400);
  EXPECT_NE(std::filesystem::file_size(path), before);
  // Nothing but the picture is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // A missing folder is an error and is not created.
  json nowhere = b.ask({{"do", "shot"}, {"id", id}, {"path", (dir / "missing" / "x.png").string()}});
  ASSERT_TRUE(nowhere.contains("error"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A huge width is held to what the main loop can scale at once.
  json wide = b.ask({{"do", "shot"}, {"id", id}, {"path", (dir / "wide.png").string()}, {"width", 16384}});
  EXPECT_EQ(wide["width"], 4096) << wide.dump();
  // Without a path the program chooses one itself, named after the first eight characters of the
  // tab's id.
  json fallback = b.ask({{"do", "shot"}, {"id", id}});
  const std::filesystem::path written = fallback["path"].get<std::string>();
  EXPECT_EQ(written.filename().string(), "varnel-bench-" + id.substr(0, 8) + ".png");
  // In a private folder of an unpredictable name, itself private.
  EXPECT_EQ(written.parent_path().parent_path(), std::filesystem::path(g_get_tmp_dir()));
  EXPECT_EQ(written.parent_path().filename().string().rfind("tolva-shots-", 0), 0u);
  // The six placeholder letters of the folder's template must have been replaced.
  EXPECT_NE(written.parent_path().filename().string(), "tolva-shots-XXXXXX");
  struct stat info {};
  ASSERT_EQ(::stat(written.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(written.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The same tab's default picture is the program's own file: taken again, it is replaced.
  EXPECT_EQ(b.ask({{"do", "shot"}, {"id", id}})["path"], fallback["path"]);
  // This folder lies outside the TempDir, so nothing else here would remove it.
  std::filesystem::remove_all(written.parent_path());
}

// Paths a script gives are taken as they are or refused: never resolved against the program's working
// folder, never cut short at a NUL.
TEST(BenchPages, RefusesPathsItCannotTakeAsGiven) {
  PageBench b;
  TempDir dir;
  const std::string id = b.openAndWait("/hello");
  const std::string cut = (dir / "cut.png").string();
  struct Case {
    std::string command;
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"shot", "relative.png", "the path must be absolute"},
      {"shot", std::string(cut) + std::string(1, '\0') + "tail.png", "the path holds a NUL character"},
      {"picture", "relative.png", "the path must be absolute"},
      {"picture", std::string(cut) + std::string(1, '\0') + "tail.png", "the path holds a NUL character"},
  };
  for (const auto& c : cases) {
    json request = {{"do", c.command}, {"path", c.path}};
    // Only shot works on a tab; picture takes the window and needs no id.
    if (c.command == "shot") request["id"] = id;
    EXPECT_EQ(b.ask(request), json({{"error", c.error}})) << c.command << " " << json(c.path).dump();
  }
  EXPECT_FALSE(std::filesystem::exists(cut));
  EXPECT_FALSE(std::filesystem::exists("relative.png"));
}

TEST(BenchPages, SharesTheRoomAndLeavesOtherTabsAlone) {
  PageBench b;
  const std::string user = b.host.addUserTab("", false);
  // Asked with a tab that the user opened, the bench must not make a room.
  b.bench.makeRoom(user);
  EXPECT_FALSE(b.bench.hasRoom());
  const std::string one = b.openAndWait("/hello");
  const std::string two = b.openAndWait("/form");
  ASSERT_TRUE(b.bench.hasRoom());
  // The second open joins the room the first one made.
  EXPECT_EQ(b.bench.room().pages().size(), 2u);
  EXPECT_EQ(b.ask({{"do", "close"}, {"id", one}}), json({{"closed", 1}}));
  EXPECT_EQ(b.bench.room().pages().size(), 1u);
  b.bench.stop();  // closes the remaining bench tab, keeps the user's
  EXPECT_EQ(b.host.tabs(), std::vector<std::string>{user});
  EXPECT_TRUE(b.bench.room().pages().empty());
}

TEST(BenchPages, WaitReportsATimeoutAndAFailure) {
  PageBench b;
  const std::string blank = b.host.addUserTab("", false);
  // wait also accepts a tab the bench did not open. This one was given no address, so the short
  // limit passes and is reported in the reply.
  json timeout = b.ask({{"do", "wait"}, {"id", blank}, {"seconds", 0.3}});
  EXPECT_EQ(timeout["timeout"], true);
  // A port nothing listens on (one WebKit does not block by itself).
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port is still 0 here, which lets the system choose a free one. getsockname then reads it
  // back, and the socket is closed without ever having listened.
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ::close(probe);
  // The port is kept in network byte order and must be converted before it is written into the
  // address.
  const std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  json opened = b.ask({{"do", "open"}, {"url", closed}});
  json failed = b.ask({{"do", "wait"}, {"id", opened["id"]}, {"seconds", 20}});
  // A refused connection ends the wait early, with a failure and its number in place of a timeout.
  EXPECT_FALSE(failed.contains("timeout")) << failed.dump();
  EXPECT_TRUE(failed.contains("failure")) << failed.dump();
  EXPECT_TRUE(failed["failureCode"].is_number());
}

TEST(BenchState, ProbeShowsWhatUiChanged) {
  PageBench b;
  // The probe reports on windows and their lights, so the main window has to be shown first.
  b.host.showWindow();
  json before = b.ask({{"do", "probe"}});
  for (const char* key : {"settings", "welcome", "passwords", "history", "downloads", "bookmarks", "field",
                          "suggesting", "offering", "folded", "peeking", "sideHides", "siteCard", "lightsHidden"})
    EXPECT_EQ(before[key], false) << key;
  EXPECT_EQ(before["look"], "system");
  EXPECT_EQ(before["peek"], "");
  EXPECT_FALSE(before.contains("peekFrame"));
  EXPECT_EQ(before["passkeyLast"], json::object());
  EXPECT_EQ(before["inspector"], json::array());

  // The history value is a text and not a boolean, so it is passed over while the reply is still
  // ok; the probe below finds it still false.
  EXPECT_EQ(b.ask({{"do", "ui"}, {"settings", true}, {"folded", true}, {"peek", true}, {"look", "dark"},
                   {"history", "yes"}}),
            json({{"ok", true}}));
  // A look in the wrong case is also answered with ok, and the probe must still read "dark".
  EXPECT_EQ(b.ask({{"do", "ui"}, {"look", "Dark"}}), json({{"ok", true}}));
  json after = b.ask({{"do", "probe"}});
  EXPECT_EQ(after["settings"], true);
  EXPECT_EQ(after["folded"], true);
  EXPECT_EQ(after["peeking"], true);
  EXPECT_EQ(after["history"], false);
  EXPECT_EQ(after["look"], "dark");
  EXPECT_EQ(after["appearance"], "dark");
  ASSERT_TRUE(after.contains("lights"));
  EXPECT_GE(after["lights"].size(), 1u);
  // Stays false if no window has the title, so a missing main window fails the check as well.
  bool sawMain = false;
  for (const auto& window : after["windows"])
    if (window["title"] == "Tolva") sawMain = window["visible"] == true && window["level"] == 0;
  EXPECT_TRUE(sawMain) << after["windows"].dump();
}

TEST(BenchState, ProbeWithoutAWindowLeavesTheLightsOut) {
  struct Bare : StageHost {
    // Stands for a host whose window does not exist, which the probe has to cope with.
    GtkWindow* mainWindow() const override { return nullptr; }
  } host;
  Bench bench;
  ASSERT_TRUE(bench.start(host));
  json got;
  // The main loop is not run here and the reply is read at once, so the probe has to answer before
  // handle returns.
  bench.handle({{"do", "probe"}}, [&](const json& reply) { got = reply; });
  EXPECT_FALSE(got.contains("lights"));
  EXPECT_EQ(got["lightsHidden"], false);
  EXPECT_EQ(got["modal"], "");
}

TEST(BenchPicture, DrawsTheWindowWithItsPage) {
  PageBench b;
  TempDir dir;
  b.host.showWindow();
  const std::string user = b.host.addUserTab(b.server.url("/hello"), true);
  // The tab is looked up afresh on each turn, as its loading state changes while the loop runs.
  ASSERT_TRUE(TestLoop::runUntil([&] { return !b.host.tab(user)->loading; }, 20));
  // A page that has finished loading may not have been painted yet, so the loop runs a little
  // longer.
  TestLoop::spin(0.3);
  const std::string path = (dir / "window.png").string();
  json page = b.ask({{"do", "picture"}, {"path", path}, {"settle", 0.2}});
  ASSERT_EQ(page["saved"], path) << page.dump();
  ASSERT_TRUE(page.contains("page"));
  // The window's size is given as width and height, the page's place as x, y, width and height.
  // The page must lie inside the window and have some width.
  const auto& points = page["points"];
  const auto& rect = page["page"];
  EXPECT_GE(rect[0].get<int>(), 0);
  EXPECT_LE(rect[0].get<int>() + rect[2].get<int>(), points[0].get<int>());
  EXPECT_LE(rect[1].get<int>() + rect[3].get<int>(), points[1].get<int>());
  EXPECT_GT(rect[2].get<int>(), 0);
  GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), nullptr);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(tolva::BenchPicture::blank(texture));
  g_object_unref(texture);

  // The file from the first picture is still there, so without replace the second is refused.
  json kept = b.ask({{"do", "picture"}, {"path", path}, {"page", false}});
  EXPECT_TRUE(kept.contains("error")) << kept.dump();
  json window = b.ask({{"do", "picture"}, {"path", path}, {"page", false}, {"replace", true}});
  EXPECT_EQ(window["saved"], path) << window.dump();
  // A picture taken without the page must not report a place for it.
  EXPECT_FALSE(window.contains("page"));
  EXPECT_EQ(b.ask({{"do", "picture"}, {"path", ""}}), json({{"error", "picture needs a path"}}));
  json nowhere = b.ask({{"do", "picture"}, {"path", (dir / "no" / "x.png").string()}, {"page", false}});
  EXPECT_TRUE(nowhere.contains("error"));
}
