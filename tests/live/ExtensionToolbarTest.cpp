// An extension's button in the real program's tab strip: its background sets the badge, a real click on
// the button opens its popup, whose page runs and talks to the background; the popup closes on a second
// press, its command key opens it again, and the automation's extension commands
// read, picture and press what a person sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "Fixtures.h"
#include "ScreenGrab.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::writeFile;
using tolva::test::TestServer;

namespace {

namespace fs = std::filesystem;

// The background badges its button in its very first turn and tells the test's server whenever the popup
// says hello.
void writeExtension(const fs::path& folder, const std::string& server) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                       {"name", "Badge Friend"},
                                       {"version", "1.0"},
                                       {"host_permissions", json::array({"http://127.0.0.1/*"})},
                                       {"background", {{"service_worker", "background.js"}}},
                                       {"action", {{"default_title", "Badge Friend's button"}, {"default_popup", "popup.html"}}},
                                       {"commands", {{"_execute_action", {{"suggested_key", {{"default", "Ctrl+Shift+Y"}}}}}}}}
                                      .dump());
  writeFile(folder / "background.js",
        "chrome.action.setBadgeText({text: '42'});\n"
        "chrome.action.setBadgeBackgroundColor({color: '#0a7d2c'});\n"
        "chrome.runtime.onMessage.addListener((message, sender, answer) => {\n"
        "  fetch('" + server + "seen?from=' + encodeURIComponent(message.hello), {mode: 'no-cors'});\n"
        "  answer({heard: message.hello});\n"
        "});\n");
  writeFile(folder / "popup.html",
        "<!doctype html><title>Friend Popup</title>"
        "<body style='margin:0;width:230px;height:130px'><p>Hello from the popup</p><script src='popup.js'></script>");
  writeFile(folder / "popup.js",
        "chrome.runtime.sendMessage({hello: 'popup'}).then((reply) => {\n"
        "  document.title = 'Friend Popup heard ' + reply.heard;\n"
        "});\n");
}

json probe(LiveTolva& tolva) { return tolva.ask({{"do", "probe"}}, 30); }

// The id of the one extension, once it has loaded; "" when it never does.
std::string loadedExtension(LiveTolva& tolva) {
  std::string id;
  tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    id = list[0]["id"];
    return true;
  });
  return id;
}

// The extension's toolbar button as drawn once it shows the badge; null when it never did.
json buttonWithBadge(LiveTolva& tolva, const std::string& id, const std::string& badge) {
  json found;
  tolva.until([&] {
    json seen = probe(tolva);
    if (!seen.is_object() || !seen["extensionButtons"].is_array()) return false;
    for (const auto& button : seen["extensionButtons"])
      if (button["id"] == id && button["badge"] == badge && button["frame"].is_array()) {
        found = button;
        return true;
      }
    return false;
  });
  return found;
}

// The one extension of the folder loaded and pinned in a tolva that came up; its id, "" when it did not.
std::string installPinned(LiveTolva& tolva, const fs::path& folder) {
  if (!tolva.ready() || LiveTabs::first(tolva).empty()) return "";
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  if (tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"] != true) return "";
  const std::string id = loadedExtension(tolva);
  if (id.empty() || tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}})["pinned"] != true) return "";
  return id;
}

// The one button in the strip once its place holds from one look to the next; null when it never does.
json steadyButton(LiveTolva& tolva) {
  json button, before;
  const bool steady = tolva.until([&] {
    json seen = probe(tolva)["extensionButtons"];
    button = seen.is_array() && seen.size() == 1 ? seen[0] : json();
    const bool still = button == before;
    before = button;
    return still && button.is_object();
  });
  return steady ? button : json();
}

// The manifest of an extension named `name` whose action shows popup.html and which
// may fetch from the local server.
void writePopupManifest(const fs::path& folder, const std::string& name) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", name},
                                           {"version", "1.0"},
                                           {"host_permissions", json::array({"http://127.0.0.1/*"})},
                                           {"action", {{"default_title", name}, {"default_popup", "popup.html"}}}}
                                          .dump());
}

// The pointer moved onto the middle of the button, where it rests.
bool restOn(LiveTolva& tolva, std::pair<int, int> at, const json& button) {
  const auto& f = button["frame"];
  return tolva.hands.move(at.first + f[0].get<int>() + f[2].get<int>() / 2,
                          at.second + f[1].get<int>() + f[3].get<int>() / 2);
}

// The open popup's answer to a script; "" while no popup of that extension is open.
std::string popupTitle(LiveTolva& tolva, const std::string& id) {
  json answer = tolva.ask({{"do", "ext-popup"}, {"id", id}});
  return answer["value"].is_string() ? answer["value"].get<std::string>() : "";
}

// A local server counting the loads of a popup page that runs `script()`.
struct PageLoads {
  TestServer server;
  std::atomic<int> count{0};
  PageLoads() {
    server.handle("/loaded", [this](const TestServer::Request&) {
      ++count;
      return TestServer::Reply{};
    });
  }
  std::string script() const { return "fetch('" + server.url("/loaded") + "', {mode: 'no-cors'});\n"; }
};

// The pointer rests on the button until the popup's page has loaded there once; then the click opens it.
bool restThenClick(LiveTolva& tolva, std::pair<int, int> at, const json& button, const PageLoads& loads,
                   const std::string& id) {
  return restOn(tolva, at, button) && tolva.until([&] { return loads.count.load() == 1; }) &&
         tolva.clickIn(button["frame"]) && tolva.until([&] { return popupTitle(tolva, id) == "Ready"; });
}

TEST(ExtensionToolbarLive, AClickOnTheBadgedButtonOpensThePopupWhosePageTalksToTheBackground) {
  TestServer server;
  server.page("/page.html", "<!doctype html><title>Plain</title><p>Plain page</p>");
  int seen = 0;
  server.handle("/seen", [&](const TestServer::Request&) {
    ++seen;
    return TestServer::Reply{};
  });
  tolva::test::TempDir work;
  writeExtension(work / "friend", server.url("/"));

  LiveTolva tolva(LiveTolva::probeFor("extension-toolbar"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/page.html"), "Plain").empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "friend").string()}})["started"], true);
  const std::string id = loadedExtension(tolva);
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}})["pinned"], true);

  // The background's badge is on the button and in the automation's record.
  json button = buttonWithBadge(tolva, id, "42");
  ASSERT_TRUE(button.is_object()) << probe(tolva)["extensionButtons"].dump();
  EXPECT_EQ(button["label"], "Badge Friend's button");
  json record = tolva.ask({{"do", "extensions"}})["extensions"][0];
  EXPECT_EQ(record["badge"], "42");
  EXPECT_EQ(record["action"], "Badge Friend's button");
  EXPECT_EQ(record["popup"], true);
  EXPECT_EQ(record["pinned"], true);

  // A real click opens the popup; its page asks the background, which tells the server.
  EXPECT_EQ(tolva.ask({{"do", "ext-popup"}, {"id", id}})["error"], "no popup open for that extension");
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Friend Popup heard popup"; }))
      << tolva.ask({{"do", "ext-popup"}, {"id", id}}).dump();
  EXPECT_TRUE(tolva.until([&] { return seen >= 1; }));
  EXPECT_EQ(tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "document.body.textContent"}})["value"],
            "Hello from the popup");

  // Its picture is the popup's page at the popup's size.
  const fs::path shot = work / "popup.png";
  json picture = tolva.ask({{"do", "ext-shot"}, {"id", id}, {"path", shot.string()}});
  EXPECT_EQ(picture["path"], shot.string()) << picture.dump();
  EXPECT_GT(picture.value("width", 0), 100);
  EXPECT_GT(picture.value("height", 0), 50);
  EXPECT_TRUE(fs::exists(shot));

  // A second press closes it.
  EXPECT_EQ(tolva.ask({{"do", "ext-press"}, {"id", id}})["pressed"], true);
  EXPECT_TRUE(tolva.until([&] { return popupTitle(tolva, id).empty(); }));

  // The command key of the action opens it from the keyboard.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+y"));
  EXPECT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Friend Popup heard popup"; }));
  EXPECT_GE(seen, 2);
  // The popup's own page may close it, as a popup's "Done" button does, even after it moved on to another.
  tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "location.href = 'popup.html?next'; 1"}});
  EXPECT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "location.search"}})["value"] == "?next";
  }));
  tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "setTimeout(() => window.close(), 0), 1"}});
  EXPECT_TRUE(tolva.until([&] { return popupTitle(tolva, id).empty(); }));
  EXPECT_TRUE(tolva.run.alive());
}

// An extension's command key is asked before the browser's own chords: an extension that binds
// Ctrl+Shift+B gets the press, and the page is not bookmarked.
TEST(ExtensionToolbarLive, AnExtensionsCommandKeyComesBeforeTheBrowsersChord) {
  TestServer server;
  server.page("/page.html", "<!doctype html><title>Plain</title><p>Plain page</p>");
  std::vector<std::string> commands;
  server.handle("/command", [&](const TestServer::Request& request) {
    commands.push_back(request.query);
    return TestServer::Reply{};
  });
  tolva::test::TempDir work;
  writeFile(work / "keys" / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Key Taker"},
                 {"version", "1.0"},
                 {"host_permissions", json::array({"http://127.0.0.1/*"})},
                 {"background", {{"service_worker", "background.js"}}},
                 {"commands", {{"keep", {{"suggested_key", {{"default", "Ctrl+Shift+B"}}}, {"description", "Keep"}}}}}}
                .dump());
  writeFile(work / "keys" / "background.js",
            "chrome.commands.onCommand.addListener((name) => {\n"
            "  fetch('" + server.url("/command") + "?' + name, {mode: 'no-cors'});\n"
            "});\n");

  LiveTolva tolva(LiveTolva::probeFor("extension-keys"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/page.html"), "Plain").empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "keys").string()}})["started"], true);
  ASSERT_TRUE(tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    return list.is_array() && list.size() == 1 && list[0]["loaded"] == true && list[0]["background"] == "running";
  })) << tolva.ask({{"do", "extensions"}}).dump();

  // With the page focused, as a person has it after clicking into it.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+b"));
  ASSERT_TRUE(tolva.until([&] { return !commands.empty(); }));
  EXPECT_EQ(commands, std::vector<std::string>{"keep"});
  // The browser's chord would have told "Bookmarked" in the same press.
  EXPECT_FALSE(tolva.told("Bookmarked"));

  // Without the extension the same press is the browser's again.
  const std::string id = tolva.ask({{"do", "extensions"}})["extensions"][0]["id"];
  tolva.ask({{"do", "ext-enable"}, {"id", id}, {"on", false}});
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "extensions"}})["extensions"][0]["loaded"] == false; }));
  ASSERT_TRUE(tolva.hands.key("ctrl+shift+b"));
  EXPECT_TRUE(tolva.until([&] { return tolva.told("Bookmarked"); }));
  EXPECT_EQ(commands.size(), 1u);
}

TEST(ExtensionToolbarLive, TheMenuListsTheExtensionAndTheCommandsRefuseWhatTheyCannotUse) {
  tolva::test::TempDir work;
  writeFile(work / "quiet" / "manifest.json",
        json{{"manifest_version", 3}, {"name", "Quiet Friend"}, {"version", "1.0"}, {"action", json::object()}}.dump());
  LiveTolva tolva(LiveTolva::probeFor("extension-toolbar-menu"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  // With nothing installed there is no menu button.
  json before = probe(tolva);
  EXPECT_EQ(before["extensionsDoor"], nullptr);
  EXPECT_EQ(before["extensionButtons"], json::array());

  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  tolva.ask({{"do", "ext-folder"}, {"path", (work / "quiet").string()}});
  const std::string id = loadedExtension(tolva);
  ASSERT_FALSE(id.empty());
  // Not pinned: no toolbar button, but the menu button is there and its menu lists the extension.
  json door;
  ASSERT_TRUE(tolva.until([&] {
    door = probe(tolva)["extensionsDoor"];
    return door.is_array();
  }));
  EXPECT_EQ(probe(tolva)["extensionButtons"], json::array());
  ASSERT_TRUE(tolva.clickIn(door));
  json rows;
  ASSERT_TRUE(tolva.until([&] {
    rows = probe(tolva)["extensionMenu"];
    return rows.is_array() && rows.size() == 4;
  })) << rows.dump();
  EXPECT_EQ(rows[0]["id"], id);
  EXPECT_EQ(rows[0]["text"], "Quiet Friend");
  EXPECT_EQ(rows[1]["text"], "Chrome Web Store…");
  EXPECT_EQ(rows[3]["text"], "Manage Extensions…");
  const fs::path menu = work / "menu.png";
  EXPECT_EQ(tolva.ask({{"do", "ext-menu"}, {"path", menu.string()}})["saved"], menu.string());
  EXPECT_TRUE(fs::exists(menu));
  tolva.ask({{"do", "ui"}, {"extensions", false}});
  EXPECT_TRUE(tolva.until([&] { return probe(tolva)["extensionMenu"] == json::array(); }));

  struct Case {
    json request;
    json reply;
  } cases[] = {
      {{{"do", "ext-press"}}, {{"error", "ext-press needs an id"}}},
      {{{"do", "ext-press"}, {"id", "local-00000000"}}, {{"pressed", true}}},
      {{{"do", "ext-popup"}, {"id", id}}, {{"error", "no popup open for that extension"}}},
      {{{"do", "ext-shot"}, {"id", id}, {"path", (work / "none.png").string()}}, {{"error", "no popup open for that extension"}}},
      {{{"do", "ext-menu"}}, {{"error", "ext-menu needs a path"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tolva.ask(c.request), c.reply) << c.request.dump();
  json missing = tolva.ask({{"do", "ext-menu"}, {"path", (work / "no-such-folder" / "menu.png").string()}});
  EXPECT_TRUE(missing["error"].is_string()) << missing.dump();
  EXPECT_FALSE(fs::exists(work / "no-such-folder"));
}

// A pinned button clicked in the tab strip stays where it was while its popup is open, and the popup hangs
// under it.
TEST(ExtensionToolbarLive, APinnedButtonStaysPutWithItsPopupHangingUnderIt) {
  tolva::test::TempDir work;
  writePopupManifest(work / "still", "Still Friend");
  writeFile(work / "still" / "popup.html", "<!doctype html><title>Ready</title><body style='margin:0'>"
                                           "<div style='width:240px;height:120px;background:#0a7d2c'></div>");
  LiveTolva tolva(LiveTolva::probeFor("extension-button-still"));
  const std::string id = installPinned(tolva, work / "still");
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object()) << probe(tolva)["extensionButtons"].dump();
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Ready"; }));
  json popup;
  ASSERT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["frame"].is_array() && popup["frame"][2] == 240;
  })) << popup.dump();
  tolva.shot("extui-popup-under-button");
  // Looked at again once the popup has settled: the button has not moved.
  const json after = steadyButton(tolva);
  EXPECT_EQ(after["frame"], button["frame"]) << after.dump() << " " << button.dump();
  popup = probe(tolva)["extensionPopup"];
  const json& b = button["frame"];
  const json& p = popup["frame"];
  EXPECT_GE(p[1].get<int>(), b[1].get<int>() + b[3].get<int>()) << p.dump() << " " << b.dump();
  // Against the window's edge the popup may slide aside, but it stays under the button.
  const int buttonMiddle = b[0].get<int>() + b[2].get<int>() / 2;
  EXPECT_LE(p[0].get<int>(), buttonMiddle) << p.dump() << " " << b.dump();
  EXPECT_GE(p[0].get<int>() + p[2].get<int>(), buttonMiddle) << p.dump() << " " << b.dump();
  ASSERT_TRUE(tolva.hands.key("Escape"));
  EXPECT_TRUE(tolva.until([&] { return popupTitle(tolva, id).empty(); }));
  EXPECT_EQ(steadyButton(tolva)["frame"], button["frame"]);
}

// The extensions button stays where it was while its menu is open.
TEST(ExtensionToolbarLive, TheExtensionsButtonStaysPutWithItsMenuOpen) {
  tolva::test::TempDir work;
  writePopupManifest(work / "menu", "Menu Friend");
  writeFile(work / "menu" / "popup.html", "<!doctype html><title>Ready</title>");
  LiveTolva tolva(LiveTolva::probeFor("extension-door-still"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", (work / "menu").string()}})["started"], true);
  ASSERT_FALSE(loadedExtension(tolva).empty());
  json door, before;
  ASSERT_TRUE(tolva.until([&] {
    door = probe(tolva)["extensionsDoor"];
    const bool still = door.is_array() && door == before;
    before = door;
    return still;
  }));
  ASSERT_TRUE(tolva.clickIn(door));
  ASSERT_TRUE(tolva.until([&] {
    json rows = probe(tolva)["extensionMenu"];
    return rows.is_array() && !rows.empty();
  }));
  tolva.shot("extui-extensions-menu");
  EXPECT_EQ(probe(tolva)["extensionsDoor"], door);
  ASSERT_TRUE(tolva.hands.key("Escape"));
  EXPECT_TRUE(tolva.until([&] { return probe(tolva)["extensionMenu"] == json::array(); }));
  EXPECT_EQ(probe(tolva)["extensionsDoor"], door);
}

// chrome.extension.getViews in the extension's own pages: the popup lists itself among the popups and not
// among the tabs; a page in a tab lists itself among the tabs.
TEST(ExtensionToolbarLive, GetViewsListsThePopupAndThePageInATab) {
  tolva::test::TempDir work;
  const fs::path folder = work / "views";
  writePopupManifest(folder, "Views Friend");
  const std::string script =
      "const seen = (q) => chrome.extension.getViews(q).map((v) => (v === window ? 'self' : 'other'));\n"
      "const at = {type: typeof chrome.extension.getViews};\n"
      "try { at.all = seen(); at.popup = seen({type: 'popup'}); at.tab = seen({type: 'tab'}); }\n"
      "catch (e) { at.error = e.message; }\n"
      "document.title = JSON.stringify(at);\n";
  writeFile(folder / "views.js", script);
  writeFile(folder / "popup.html", "<!doctype html><title>Loading</title><body style='width:200px;height:80px'>"
                                   "<script src='views.js'></script>");
  writeFile(folder / "page.html", "<!doctype html><title>Loading</title><script src='views.js'></script>");
  LiveTolva tolva(LiveTolva::probeFor("extension-views"));
  const std::string id = installPinned(tolva, folder);
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = json::parse(popupTitle(tolva, id), nullptr, false);
    return seen.is_object();
  })) << popupTitle(tolva, id);
  EXPECT_EQ(seen, json({{"type", "function"}, {"all", {"self"}}, {"popup", {"self"}}, {"tab", json::array()}}));
  ASSERT_TRUE(tolva.hands.key("Escape"));

  const json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
  ASSERT_TRUE(opened["id"].is_string()) << opened.dump();
  EXPECT_TRUE(tolva.until([&] {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["id"] == opened["id"]) seen = json::parse(tab.value("title", ""), nullptr, false);
    return seen.is_object() && seen != json({{"type", "function"}, {"all", {"self"}}, {"popup", {"self"}}, {"tab", json::array()}});
  })) << seen.dump();
  EXPECT_EQ(seen, json({{"type", "function"}, {"all", {"self"}}, {"popup", json::array()}, {"tab", {"self"}}}));
}

// A popup takes its page's size within the bounds a popup has (at most 800×600, at least 25×25) and shows
// all of it on the screen, as the screen itself shows it: a small page is not left in a large box, a large
// one is not cut off.
TEST(ExtensionToolbarLive, APopupShowsAllOfItsPageOnTheScreenAtThePagesSize) {
  struct Case {
    const char* name;
    int width, height;      // the page's content
    int shownW, shownH;     // the popup's page as drawn
  } cases[] = {
      {"Small Box", 140, 60, 140, 60},
      {"Large Box", 700, 450, 700, 450},
      {"Tiny Box", 12, 8, 25, 25},
  };
  const std::array<std::uint8_t, 3> green{0x0a, 0x7d, 0x2c};
  tolva::test::TempDir work;
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-size"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    const fs::path folder = work / c.name;
    writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                             {"name", c.name},
                                             {"version", "1.0"},
                                             {"action", {{"default_title", c.name}, {"default_popup", "popup.html"}}}}
                                            .dump());
    writeFile(folder / "popup.html", "<!doctype html><title>Ready</title><body style='margin:0'><div style='width:" +
                                         std::to_string(c.width) + "px;height:" + std::to_string(c.height) +
                                         "px;background:#0a7d2c'></div>");
    ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
    ASSERT_TRUE(tolva.until([&] {
      json list = tolva.ask({{"do", "extensions"}})["extensions"];
      if (!list.is_array() || list.size() != ids.size() + 1 || list.back()["loaded"] != true) return false;
      ids.push_back(list.back()["id"]);
      return true;
    }));
    EXPECT_EQ(tolva.ask({{"do", "ext-pin"}, {"id", ids.back()}, {"on", true}})["pinned"], true);
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Case& c = cases[i];
    const std::string& id = ids[i];
    // Clicked once every button is in the strip and its place holds from one look to the next.
    json button, before;
    ASSERT_TRUE(tolva.until([&] {
      json seen = probe(tolva)["extensionButtons"];
      if (!seen.is_array() || seen.size() != ids.size()) return false;
      for (const auto& b : seen)
        if (b["id"] == id) button = b;
      const bool still = button == before;
      before = button;
      return still && button.is_object();
    })) << c.name;
    ASSERT_TRUE(tolva.clickIn(button["frame"])) << c.name;
    ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Ready"; }))
        << c.name << ": " << button.dump() << " " << probe(tolva)["extensionButtons"].dump();
    json frame;
    EXPECT_TRUE(tolva.until([&] {
      json popup = probe(tolva)["extensionPopup"];
      if (!popup.is_object() || !popup["frame"].is_array()) return false;
      frame = popup["frame"];
      return frame[2] == c.shownW && frame[3] == c.shownH;
    })) << c.name << ": " << frame.dump();
    auto at = tolva.origin();
    ASSERT_TRUE(at && frame.is_array());
    // Every pixel of the page's content is on the screen.
    const int contentW = std::min(c.width, c.shownW), contentH = std::min(c.height, c.shownH);
    std::optional<ScreenGrab> grab;
    EXPECT_TRUE(tolva.until([&] {
      grab = ScreenGrab::take(tolva.screen.name(), at->first + frame[0].get<int>(), at->second + frame[1].get<int>(),
                              contentW, contentH);
      return grab && grab->count(green) == static_cast<std::size_t>(contentW * contentH);
    })) << c.name << ": " << (grab ? grab->count(green) : 0) << " of " << contentW * contentH;
    EXPECT_EQ(tolva.ask({{"do", "ext-press"}, {"id", id}})["pressed"], true);
    EXPECT_TRUE(tolva.until([&] { return popupTitle(tolva, id).empty(); })) << c.name;
  }
  EXPECT_TRUE(tolva.run.alive());
}

// A popup's page is made before the click that opens it: when the pointer comes onto the button, and for
// the next opening while one is open, so a click does not wait for a web process to start. Until its page
// is there the popup turns a spinner; then the page shows on the screen, every time it opens.
TEST(ExtensionToolbarLive, APopupsPageIsMadeAheadOfTheClickAndShownOnceThere) {
  const std::array<std::uint8_t, 3> green{0x0a, 0x7d, 0x2c};
  tolva::test::TempDir work;
  const fs::path folder = work / "ahead";
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Ready Ahead"},
                                           {"version", "1.0"},
                                           {"action", {{"default_title", "Ready Ahead"}, {"default_popup", "popup.html"}}}}
                                          .dump());
  writeFile(folder / "popup.html", "<!doctype html><title>Ready</title><body style='margin:0'>"
                                   "<div style='width:160px;height:90px;background:#0a7d2c'></div>");
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-ahead"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::first(tolva).empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
  json extension;
  ASSERT_TRUE(tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    extension = list[0];
    return true;
  }));
  const std::string id = extension["id"];
  EXPECT_EQ(extension["popupReady"], false) << extension.dump();
  EXPECT_EQ(tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}})["pinned"], true);
  json button, before;
  ASSERT_TRUE(tolva.until([&] {
    json seen = probe(tolva)["extensionButtons"];
    if (!seen.is_array() || seen.size() != 1) return false;
    button = seen[0];
    const bool still = button == before;
    before = button;
    return still;
  }));
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  ASSERT_TRUE(restOn(tolva, *at, button));
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "extensions"}})["extensions"][0]["popupReady"] == true; }));

  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(tolva.clickIn(button["frame"]));
    ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Ready"; }));
    json popup;
    EXPECT_TRUE(tolva.until([&] {
      popup = probe(tolva)["extensionPopup"];
      return popup.is_object() && popup["frame"][2] == 160 && popup["frame"][3] == 90 && popup["waiting"] == false;
    })) << popup.dump();
    ASSERT_TRUE(popup.is_object());
    std::optional<ScreenGrab> grab;
    EXPECT_TRUE(tolva.until([&] {
      grab = ScreenGrab::take(tolva.screen.name(), at->first + popup["frame"][0].get<int>(),
                              at->second + popup["frame"][1].get<int>(), 160, 90);
      return grab && grab->count(green) == 160u * 90u;
    })) << (grab ? grab->count(green) : 0);
    // The next opening's page is made while this one is open, once it shows.
    EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "extensions"}})["extensions"][0]["popupReady"] == true; }));
    ASSERT_TRUE(tolva.clickIn(button["frame"]));
    ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id).empty(); }));
  }
  EXPECT_EQ(tolva.crashLog(), "");
}

// While the pointer rests on the button the popup's page is loaded, and the click shows that very page
// rather than loading it again. A one-line page without a doctype, which stretches to the window it is in,
// gets a popup the size of its line.
TEST(ExtensionToolbarLive, ThePageLoadedWhileThePointerRestsIsTheOneTheClickShowsAtItsLinesSize) {
  PageLoads loads;
  tolva::test::TempDir work;
  const fs::path folder = work / "line";
  writePopupManifest(folder, "One Line");
  writeFile(folder / "popup.html", "<title>Ready</title>Hello<script src='popup.js'></script>");
  writeFile(folder / "popup.js", loads.script());
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-line"));
  const std::string id = installPinned(tolva, folder);
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  EXPECT_EQ(loads.count.load(), 0);
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  ASSERT_TRUE(restThenClick(tolva, *at, button, loads, id)) << loads.count.load();
  json popup;
  EXPECT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["waiting"] == false && popup["frame"].is_array();
  })) << popup.dump();
  ASSERT_TRUE(popup["frame"].is_array()) << popup.dump();
  // A line of text and the body's margins, as other browsers size it; never the first popup's 240.
  EXPECT_LE(popup["frame"][3].get<int>(), 50) << popup.dump();
  EXPECT_LE(popup["frame"][2].get<int>(), 120) << popup.dump();
  EXPECT_EQ(loads.count.load(), 1);
  EXPECT_TRUE(tolva.run.alive());
}

// Once the program is idle after its start, the first pinned popup's web process is made before anyone
// comes near its button; its page loads only while the pointer rests there, and the engine counts it as
// shown then (a hidden page gets no animation frames and is not drawn), though nothing of it is seen. The
// click shows that page, drawn and at its size.
TEST(ExtensionToolbarLive, TheHoveredPopupsPageIsBuiltAsAShownPageBeforeTheClick) {
  const std::array<std::uint8_t, 3> green{0x0a, 0x7d, 0x2c};
  TestServer server;
  std::mutex lock;
  std::vector<std::string> states;  // what each load of the page was told of its visibility
  server.handle("/built", [&](const TestServer::Request& request) {
    std::lock_guard<std::mutex> hold(lock);
    states.push_back(request.query);
    return TestServer::Reply{};
  });
  const auto built = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return states;
  };
  tolva::test::TempDir work;
  const fs::path folder = work / "built";
  writePopupManifest(folder, "Built Ahead");
  writeFile(folder / "popup.html", "<!doctype html><title>Ready</title><body style='margin:0'>"
                                   "<div style='width:160px;height:90px;background:#0a7d2c'></div>"
                                   "<script src='popup.js'></script>");
  writeFile(folder / "popup.js", "fetch('" + server.url("/built") + "?' + document.visibilityState, {mode: 'no-cors'});\n");
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-built"));
  const std::string id = installPinned(tolva, folder);
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "extensions"}})["extensions"][0]["popupReady"] == true; }));
  EXPECT_TRUE(built().empty());

  auto at = tolva.origin();
  ASSERT_TRUE(at);
  ASSERT_TRUE(restOn(tolva, *at, button));
  ASSERT_TRUE(tolva.until([&] { return built().size() == 1; }));
  EXPECT_EQ(built(), std::vector<std::string>{"visible"});
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  json popup;
  ASSERT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["waiting"] == false && popup["frame"].is_array();
  })) << popup.dump();
  EXPECT_EQ(popup["frame"][2], 160) << popup.dump();
  EXPECT_EQ(popup["frame"][3], 90) << popup.dump();
  std::optional<ScreenGrab> grab;
  EXPECT_TRUE(tolva.until([&] {
    grab = ScreenGrab::take(tolva.screen.name(), at->first + popup["frame"][0].get<int>(),
                            at->second + popup["frame"][1].get<int>(), 160, 90);
    return grab && grab->count(green) == 160u * 90u;
  })) << (grab ? grab->count(green) : 0);
  EXPECT_EQ(built().size(), 1u);
  EXPECT_EQ(tolva.crashLog(), "");
}

// The page for a popup's next opening is made only once this popup shows its page: starting its web process
// holds the program's main thread, which would hold up the very page the person waits for. The popup shows
// the page loaded while the pointer rested, not one loaded again at the click.
TEST(ExtensionToolbarLive, ThePageForTheNextOpeningIsMadeOnlyOnceThePopupShowsItsPage) {
  const std::array<std::uint8_t, 3> green{0x0a, 0x7d, 0x2c};
  TestServer server;
  // The popup's script waits for this answer, so the page stays in the making until the test lets it go.
  server.holdBack("/late", {200, "text/plain", std::string(64, 'x'), {{"Access-Control-Allow-Origin", "*"}}}, 1);
  tolva::test::TempDir work;
  const fs::path folder = work / "coming";
  writePopupManifest(folder, "Still Coming");
  writeFile(folder / "popup.html", "<!doctype html><title>Coming</title><body style='margin:0'>"
                                   "<div style='width:160px;height:90px;background:#0a7d2c'></div>"
                                   "<script src='popup.js'></script>");
  writeFile(folder / "popup.js", "const late = new XMLHttpRequest();\n"
                                 "late.open('GET', '" + server.url("/late") + "', false);\n"
                                 "late.send();\n"
                                 "document.title = 'Ready';\n");
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-next"));
  const std::string id = installPinned(tolva, folder);
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  const auto ready = [&] { return tolva.ask({{"do", "extensions"}})["extensions"][0]["popupReady"]; };
  ASSERT_TRUE(restOn(tolva, *at, button));
  // The page made ahead is loading, held at its script.
  ASSERT_TRUE(tolva.until([&] { return server.hits("/late") == 1; }));
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  json popup;
  ASSERT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["waiting"] == true;
  })) << popup.dump();
  // The popup took the page made ahead; none is made for the next opening while this one is coming.
  EXPECT_EQ(ready(), false);
  server.release("/late");
  EXPECT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["waiting"] == false && popup["frame"].is_array();
  })) << popup.dump();
  ASSERT_TRUE(popup["frame"].is_array()) << popup.dump();
  std::optional<ScreenGrab> grab;
  EXPECT_TRUE(tolva.until([&] {
    grab = ScreenGrab::take(tolva.screen.name(), at->first + popup["frame"][0].get<int>(),
                            at->second + popup["frame"][1].get<int>(), 160, 90);
    return grab && grab->count(green) == 160u * 90u;
  })) << (grab ? grab->count(green) : 0);
  EXPECT_EQ(popupTitle(tolva, id), "Ready");
  // Shown, it lets the next opening's page be made.
  EXPECT_TRUE(tolva.until([&] { return ready() == true; }));
  // The page shown is the one loaded while the pointer rested: its script asked once.
  EXPECT_EQ(server.hits("/late"), 1);
  EXPECT_EQ(tolva.crashLog(), "");
}

// A page made ahead is laid out in a narrow place; one that gets shorter once it is shown at its width
// (as uBlock Origin's popup does, changing its layout then) gets a popup of its new, shorter height on the
// first opening after the start, not the taller first one with an empty band under its content.
TEST(ExtensionToolbarLive, APopupWhosePageGetsShorterOnceShownEndsAtItsContentsHeight) {
  const std::array<std::uint8_t, 3> green{0x0a, 0x7d, 0x2c};
  PageLoads loads;
  tolva::test::TempDir work;
  const fs::path folder = work / "shorter";
  writePopupManifest(folder, "Shorter Once Shown");
  writeFile(folder / "popup.html", "<!doctype html><title>Ready</title><body style='margin:0'>"
                                   "<div id=box style='width:220px;height:300px;background:#0a7d2c'></div>"
                                   "<script src='popup.js'></script>");
  // Tall until the popup has shown it at its width and height, then shorter for good.
  writeFile(folder / "popup.js", std::string("const fit = () => {\n"
                                 "  if (innerWidth >= 200 && innerHeight >= 300) box.style.height = '120px';\n"
                                 "};\n"
                                 "addEventListener('resize', fit);\n"
                                 "fit();\n") +
                                     loads.script());
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-shorter"));
  const std::string id = installPinned(tolva, folder);
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  ASSERT_TRUE(restThenClick(tolva, *at, button, loads, id)) << loads.count.load();
  ASSERT_TRUE(tolva.until([&] {
    return tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "box.offsetHeight"}})["value"] == 120;
  }));
  json popup;
  EXPECT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["settled"] == true && popup["frame"].is_array();
  })) << popup.dump();
  ASSERT_TRUE(popup["frame"].is_array()) << popup.dump();
  EXPECT_EQ(popup["frame"][2], 220) << popup.dump();
  EXPECT_EQ(popup["frame"][3], 120) << popup.dump();
  std::optional<ScreenGrab> grab;
  EXPECT_TRUE(tolva.until([&] {
    grab = ScreenGrab::take(tolva.screen.name(), at->first + popup["frame"][0].get<int>(),
                            at->second + popup["frame"][1].get<int>(), 220, 120);
    return grab && grab->count(green) == 220u * 120u;
  })) << (grab ? grab->count(green) : 0);
  EXPECT_EQ(tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "[innerWidth, innerHeight]"}})["value"],
            json::array({220, 120}));
  EXPECT_EQ(tolva.crashLog(), "");
}

// A popup whose page grows once its first few seconds are over (as a password manager's does when its
// background answers late) follows it, up to the largest a popup may be, and shows all of it on the screen.
TEST(ExtensionToolbarLive, APopupFollowsItsPageGrowingLate) {
  const std::array<std::uint8_t, 3> green{0x0a, 0x7d, 0x2c};
  tolva::test::TempDir work;
  const fs::path folder = work / "late";
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Late Grower"},
                                           {"version", "1.0"},
                                           {"action", {{"default_title", "Late Grower"}, {"default_popup", "popup.html"}}}}
                                          .dump());
  writeFile(folder / "popup.html",
            "<!doctype html><title>Ready</title><body style='margin:0;overflow:hidden'>"
            "<div id=box style='width:460px;height:115px;background:#0a7d2c'></div>");
  LiveTolva tolva(LiveTolva::probeFor("extension-popup-late"));
  const std::string id = installPinned(tolva, folder);
  ASSERT_FALSE(id.empty());
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Ready"; }));

  struct Step {
    int pageHeight;  // the page's content, grown
    int shownH;      // the popup's page as drawn
  } steps[] = {{115, 115}, {300, 300}, {900, 600}};
  for (const auto& step : steps) {
    // Grown once the popup has settled from its opening.
    json popup;
    ASSERT_TRUE(tolva.until([&] {
      popup = probe(tolva)["extensionPopup"];
      return popup.is_object() && popup["settled"] == true;
    })) << popup.dump();
    tolva.ask({{"do", "ext-popup"}, {"id", id},
               {"js", "document.getElementById('box').style.height = '" + std::to_string(step.pageHeight) + "px'; 1"}});
    json frame;
    EXPECT_TRUE(tolva.until([&] {
      popup = probe(tolva)["extensionPopup"];
      if (!popup.is_object() || !popup["frame"].is_array()) return false;
      frame = popup["frame"];
      return frame[2] == 460 && frame[3] == step.shownH;
    })) << step.pageHeight << ": " << frame.dump();
    auto at = tolva.origin();
    ASSERT_TRUE(at && frame.is_array());
    std::optional<ScreenGrab> grab;
    EXPECT_TRUE(tolva.until([&] {
      grab = ScreenGrab::take(tolva.screen.name(), at->first + frame[0].get<int>(), at->second + frame[1].get<int>(),
                              460, step.shownH);
      return grab && grab->count(green) == static_cast<std::size_t>(460 * step.shownH);
    })) << step.pageHeight << ": " << (grab ? grab->count(green) : 0) << " of " << 460 * step.shownH;
  }
  EXPECT_TRUE(tolva.run.alive());
}

// An extension found dead while its popup is open (the popup's page is what sends "background.revive"
// when the worker stays silent) is restarted, and its popup shows again on the same page of the new
// extension instead of closing under the person.
TEST(ExtensionToolbarLive, ARestartedExtensionShowsItsOpenPopupAgain) {
  tolva::test::TempDir work;
  const fs::path folder = work / "phoenix";
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                       {"name", "Phoenix"},
                                       {"version", "1.0"},
                                       {"background", {{"service_worker", "background.js"}}},
                                       {"action", {{"default_title", "Phoenix"}, {"default_popup", "popup.html"}}}}
                                      .dump());
  writeFile(folder / "background.js", "chrome.action.setBadgeText({text: 'up'});\n");
  writeFile(folder / "popup.html",
            "<!doctype html><title>Phoenix Popup</title><body style='margin:0;width:200px;height:100px'>"
            "<p>Phoenix</p><script src='popup.js'></script>");
  writeFile(folder / "popup.js", "document.title = 'Phoenix ' + (location.search.slice(1) || 'first');\n");

  TestServer server;
  server.page("/page.html", "<!doctype html><title>Plain</title><p>Plain page</p>");
  LiveTolva tolva(LiveTolva::probeFor("extension-revive"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/page.html"), "Plain").empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
  const std::string id = loadedExtension(tolva);
  ASSERT_FALSE(id.empty());
  tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}});
  json button = buttonWithBadge(tolva, id, "up");
  ASSERT_TRUE(button.is_object()) << probe(tolva)["extensionButtons"].dump();
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Phoenix first"; }));
  // The popup moves on to a page of its own, marks it, and finds its extension dead.
  tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "location.href = 'popup.html?second'; 1"}});
  ASSERT_TRUE(tolva.until([&] { return popupTitle(tolva, id) == "Phoenix second"; }));
  tolva.ask({{"do", "ext-popup"}, {"id", id},
             {"js", "window.marked = true; chrome.runtime.sendNativeMessage('tolva', {api: 'background.revive', args: []}); 1"}});
  json record;
  ASSERT_TRUE(tolva.until([&] {
    record = tolva.ask({{"do", "extensions"}})["extensions"][0];
    return record["starts"] == 2 && record["loaded"] == true;
  })) << record.dump();
  EXPECT_EQ(record["reported"], json::array({"restarted the extension: its worker stopped answering"})) << record.dump();
  // The same page again, made afresh on the new extension, and it stays.
  EXPECT_TRUE(tolva.until([&] {
    return popupTitle(tolva, id) == "Phoenix second" &&
           tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "String(window.marked)"}})["value"] == "undefined";
  })) << tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "location.href"}}).dump();
  EXPECT_TRUE(tolva.until([&] {
    json popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["settled"] == true;
  }));
  EXPECT_EQ(popupTitle(tolva, id), "Phoenix second");
  EXPECT_TRUE(tolva.run.alive());
}

// An extension that sets its button's picture by the full address runtime.getURL gives (Privacy Badger
// does so on every page) sees the picture on its button, as it does with a path.
TEST(ExtensionToolbarLive, SetIconTakesTheExtensionsOwnFullAddress) {
  const std::array<std::uint8_t, 3> red{0xd0, 0x10, 0x10};
  tolva::test::TempDir work;
  const fs::path folder = work / "badger";
  writeFile(folder / "manifest.json", json{{"manifest_version", 2},
                                       {"name", "Icon Setter"},
                                       {"version", "1.0"},
                                       {"background", {{"scripts", json::array({"background.js"})}}},
                                       {"browser_action", {{"default_title", "Not yet"}}}}
                                      .dump());
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 38, 38);
  gdk_pixbuf_fill(image, 0xd01010ff);
  writeFile(folder / "icons" / "red.png", tolva::test::pngBytes(image));
  writeFile(folder / "background.js",
            "chrome.browserAction.setIcon({path: {19: chrome.runtime.getURL('icons/red.png'),"
            " 38: chrome.runtime.getURL('icons/red.png')}}, () => {\n"
            "  const failed = chrome.runtime.lastError;\n"
            "  chrome.browserAction.setTitle({title: failed ? failed.message : 'Icon set'});\n"
            "});\n");

  TestServer server;
  server.page("/page.html", "<!doctype html><title>Plain</title><p>Plain page</p>");
  LiveTolva tolva(LiveTolva::probeFor("extension-seticon"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/page.html"), "Plain").empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
  const std::string id = loadedExtension(tolva);
  ASSERT_FALSE(id.empty());
  tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}});
  json button;
  ASSERT_TRUE(tolva.until([&] {
    const json seen = probe(tolva);
    for (const auto& shown : seen["extensionButtons"])
      if (shown["id"] == id && shown["label"] != "Not yet") button = shown;
    return button.is_object();
  })) << probe(tolva)["extensionButtons"].dump();
  EXPECT_EQ(button["label"], "Icon set");
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  const json frame = button["frame"];
  std::optional<ScreenGrab> grab;
  EXPECT_TRUE(tolva.until([&] {
    grab = ScreenGrab::take(tolva.screen.name(), at->first + frame[0].get<int>(), at->second + frame[1].get<int>(),
                            frame[2].get<int>(), frame[3].get<int>());
    return grab && grab->count(red) >= 200;
  })) << (grab ? grab->count(red) : 0);
  EXPECT_TRUE(tolva.run.alive());
}

// Debian's uBlock Origin installed from its folder and pinned, over the server's local page loaded in the
// first tab: its id, "" when it did not come up. On its first start it reloads itself once (it does so in
// Chromium-like browsers); a popup opened before that would close with the old background, so it is used
// once the reloaded background has run.
std::string ublockOverLocalPage(LiveTolva& tolva, const fs::path& ublock, const TestServer& server) {
  const std::string tab = LiveTabs::first(tolva);
  if (tab.empty()) return "";
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  tolva.ask({{"do", "ext-folder"}, {"path", ublock.string()}});
  std::string id;
  const bool running = tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    id = list[0]["id"];
    return list[0]["starts"] == 2 && list[0]["background"] == "running";
  }, 120);
  if (!running) return "";
  tolva.ask({{"do", "ext-pin"}, {"id", id}, {"on", true}});
  return LiveTabs::load(tolva, tab, server.url("/ub.html"), "Local") ? id : "";
}

// Debian's uBlock Origin, unpacked as it is installed: its button shows and a press opens its own popup
// page over a local page, where its background answers it with the page's host. Skipped where the package
// is not installed.
TEST(ExtensionToolbarLive, DebiansUblockOriginPopupOpensOverALocalPage) {
  const fs::path ublock = "/usr/share/chromium/extensions/ublock-origin";
  if (!fs::exists(ublock / "manifest.json")) GTEST_SKIP() << "webext-ublock-origin-chromium is not installed";
  TestServer server;
  server.page("/ub.html", "<!doctype html><title>Local</title><p>Local page");
  LiveTolva tolva(LiveTolva::probeFor("extension-ublock"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = ublockOverLocalPage(tolva, ublock, server);
  ASSERT_FALSE(id.empty()) << tolva.ask({{"do", "extensions"}}).dump();
  json button = buttonWithBadge(tolva, id, "");
  ASSERT_TRUE(button.is_object());
  // It names itself, with the count of what it blocked on the page once it has counted.
  EXPECT_EQ(button["label"].get<std::string>().rfind("uBlock Origin", 0), 0u) << button.dump();
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  // Its popup names itself, and adds the page's title once its background has told it (a poll may see
  // either). The waits together stay inside the case's time limit, so a failure says which step it was.
  EXPECT_TRUE(tolva.until([&] { return popupTitle(tolva, id).rfind("uBlock Origin", 0) == 0; }, 50))
      << tolva.ask({{"do", "ext-popup"}, {"id", id},
                    {"js", "JSON.stringify([location.href, document.readyState, document.title])"}}).dump();
  // The popup asks its background for the page's facts; once answered it stops "loading" and names the
  // page's host.
  EXPECT_TRUE(tolva.until([&] {
    json b = tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "document.body.className"}});
    return b["value"].is_string() && b["value"].get<std::string>().find("loading") == std::string::npos;
  }, 40)) << tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "document.body.className"}}).dump();
  json host = tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "document.querySelector('#hostname').textContent"}});
  ASSERT_TRUE(host["value"].is_string()) << host.dump();
  EXPECT_NE(host["value"].get<std::string>().find("127.0.0.1"), std::string::npos) << host.dump();
  EXPECT_EQ(tolva.ask({{"do", "extensions"}})["extensions"][0]["errors"], json::array());
  EXPECT_TRUE(tolva.run.alive());
}

// Debian's uBlock Origin as a person meets it: the pointer comes onto its button, rests there a moment and
// clicks. The popup shows uBlock Origin's own content on the screen (its blue power switch, not a spinner
// or an empty panel), drawn by the page made while the pointer rested, not by one loaded at the click.
// Skipped where the package is not installed.
TEST(ExtensionToolbarLive, DebiansUblockOriginPopupShowsItsContentFromThePageMadeWhileThePointerRested) {
  const fs::path ublock = "/usr/share/chromium/extensions/ublock-origin";
  if (!fs::exists(ublock / "manifest.json")) GTEST_SKIP() << "webext-ublock-origin-chromium is not installed";
  const std::array<std::uint8_t, 3> blue{0x2d, 0x75, 0xdb};
  TestServer server;
  server.page("/ub.html", "<!doctype html><title>Local</title><p>Local page");
  LiveTolva tolva(LiveTolva::probeFor("extension-ublock-rest"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = ublockOverLocalPage(tolva, ublock, server);
  ASSERT_FALSE(id.empty()) << tolva.ask({{"do", "extensions"}}).dump();
  const json button = steadyButton(tolva);
  ASSERT_TRUE(button.is_object());
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  ASSERT_TRUE(restOn(tolva, *at, button));
  // While the pointer rests, the popup's page is loaded ahead of the click.
  ASSERT_TRUE(tolva.until([&] { return tolva.ask({{"do", "extensions"}})["extensions"][0]["popupLoaded"] == true; }));
  ASSERT_EQ(popupTitle(tolva, id), "");
  const double clicked = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  ASSERT_TRUE(tolva.clickIn(button["frame"]));
  json popup;
  ASSERT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    return popup.is_object() && popup["waiting"] == false && popup["frame"].is_array();
  })) << popup.dump();
  std::optional<ScreenGrab> grab;
  EXPECT_TRUE(tolva.until([&] {
    popup = probe(tolva)["extensionPopup"];
    if (!popup.is_object() || !popup["frame"].is_array()) return false;
    const json& f = popup["frame"];
    grab = ScreenGrab::take(tolva.screen.name(), at->first + f[0].get<int>(), at->second + f[1].get<int>(),
                            f[2].get<int>(), f[3].get<int>());
    return grab && grab->count(blue, 16) >= 1000u;
  })) << (grab ? grab->count(blue, 16) : 0) << " " << popup.dump();
  // Its document began before the click: the page made while the pointer rested, not a new load.
  json origin = tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "performance.timeOrigin"}});
  ASSERT_TRUE(origin["value"].is_number()) << origin.dump();
  EXPECT_LT(origin["value"].get<double>(), clicked) << origin.dump() << " " << std::fixed << clicked;
  json host = tolva.ask({{"do", "ext-popup"}, {"id", id}, {"js", "document.querySelector('#hostname').textContent"}});
  ASSERT_TRUE(host["value"].is_string()) << host.dump();
  EXPECT_NE(host["value"].get<std::string>().find("127.0.0.1"), std::string::npos) << host.dump();
  EXPECT_EQ(tolva.crashLog(), "");
}

}  // namespace
