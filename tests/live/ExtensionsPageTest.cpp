// The extensions the way a person manages them on the real program: the settings panel's extensions page
// lists an installed folder, a click on its switch turns it off and a click on "Remove" removes it; an
// extension's own new-tab page is asked about once and then opens in new tabs; and the store's item page
// gets an "Add to Tolva" button whose click installs the signed package from the (local) store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "CrowdedProcessor.h"
#include "CrxKit.h"
#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "LocalStore.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::CrxKit;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::LocalStore;
using tolva::test::TestServer;
using tolva::test::titledPage;
using tolva::test::writeFile;

namespace extensions_page_test {

namespace fs = std::filesystem;

json extensions(LiveTolva& tolva) {
  json answer = tolva.ask({{"do", "extensions"}}, 20);
  return answer.is_object() && answer["extensions"].is_array() ? answer["extensions"] : json::array();
}

// Installs an unpacked folder through its question (answered yes beforehand); its id once it runs.
std::string install(LiveTolva& tolva, const fs::path& folder) {
  if (tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"] != "yes") return "";
  if (tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"] != true) return "";
  std::string id;
  tolva.until([&] {
    json list = extensions(tolva);
    if (list.size() != 1 || list[0]["loaded"] != true) return false;
    id = list[0]["id"];
    return true;
  });
  return id;
}

json panelOf(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() && seen["settingsPanel"].is_object() ? seen["settingsPanel"] : json::object();
}

bool hasFrame(const json& frame) {
  return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
}

// Waits until the laid-out panel satisfies the condition; the last panel seen stays in `panel`.
bool waitPanel(LiveTolva& tolva, json& panel, const std::function<bool(const json&)>& done) {
  return tolva.until([&] {
    if (!tolva.run.alive()) return true;
    panel = panelOf(tolva);
    return panel["open"] == true && panel["laidOut"] == true && done(panel);
  }) && tolva.run.alive();
}

// Opens the settings panel with its key and the extensions page with a click on its chip.
bool openExtensionsPage(LiveTolva& tolva, json& panel) {
  if (!tolva.clickPage() || !tolva.hands.key("ctrl+comma")) return false;
  if (!waitPanel(tolva, panel, [](const json& p) { return !p["page"].is_null(); })) return false;
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "extensions") chip = c;
  if (!chip.is_object() || !tolva.clickIn(chip["frame"])) return false;
  return waitPanel(tolva, panel, [](const json& p) { return p["page"] == "extensions"; });
}

TEST(ExtensionsPageLive, ListsAFolderExtensionAndRealClicksSwitchItOffAndRemoveIt) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  tolva::test::TempDir work;
  const fs::path source = work / "friend";
  writeFile(source / "manifest.json", json{{"manifest_version", 3}, {"name", "Folder Friend"}, {"version", "1.2"}}.dump());
  LiveTolva tolva(LiveTolva::probeFor("extensions-page"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  const std::string id = install(tolva, source);
  ASSERT_FALSE(id.empty()) << extensions(tolva).dump();

  // The panel with its key, then the extensions chip.
  json panel;
  ASSERT_TRUE(openExtensionsPage(tolva, panel)) << panel.dump();
  json row;
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    if (p["page"] != "extensions" || p["extensions"].size() != 1) return false;
    row = p["extensions"][0];
    return hasFrame(row["switchFrame"]);
  })) << panel.dump();
  EXPECT_EQ(row["id"], id);
  EXPECT_EQ(row["name"], "Folder Friend");
  EXPECT_EQ(row["status"], "Version 1.2 · From “friend”");
  EXPECT_EQ(row["on"], true);

  // Its switch: off, and the extension stops.
  ASSERT_TRUE(tolva.clickIn(row["switchFrame"]));
  EXPECT_TRUE(tolva.until([&] {
    json list = extensions(tolva);
    return list.size() == 1 && list[0]["enabled"] == false && list[0]["loaded"] == false;
  })) << extensions(tolva).dump();
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    return p["extensions"].size() == 1 && p["extensions"][0]["on"] == false;
  })) << panel.dump();

  // The row's actions come with the pointer over it; "Remove" removes at once, without a question.
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  const json frame = panel["extensions"][0]["frame"];
  ASSERT_TRUE(tolva.hands.move(at->first + frame[0].get<int>() + frame[2].get<int>() / 3,
                               at->second + frame[1].get<int>() + frame[3].get<int>() / 2));
  json remove;
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    if (p["extensions"].size() != 1) return false;
    for (const auto& action : p["extensions"][0]["actions"])
      if (action["text"] == "Remove" && hasFrame(action["frame"])) remove = action;
    return remove.is_object();
  })) << panel.dump();
  std::vector<std::string> titles;
  for (const auto& action : panel["extensions"][0]["actions"]) titles.push_back(action["text"]);
  EXPECT_EQ(titles, (std::vector<std::string>{"Pin to Toolbar", "Reload", "Remove"}));
  const auto askedBefore = tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"].size();
  ASSERT_TRUE(tolva.clickIn(remove["frame"]));
  EXPECT_TRUE(tolva.until([&] { return extensions(tolva).empty(); })) << extensions(tolva).dump();
  EXPECT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["extensions"].empty(); })) << panel.dump();
  EXPECT_FALSE(fs::exists(tolva.run.support / "Extensions" / id));
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"].size(), askedBefore);
  EXPECT_TRUE(tolva.run.alive());
}

// An extension whose own page replaces new tabs once the person agrees.
void writeTabby(const fs::path& source) {
  writeFile(source / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Tabby"},
                                           {"version", "1.0"},
                                           {"chrome_url_overrides", {{"newtab", "tab.html"}}}}
                                          .dump());
  writeFile(source / "tab.html", "<!doctype html><title>Tabby Tab</title><p>tab");
}

TEST(ExtensionsPageLive, AnExtensionsNewTabPageIsAskedAboutOnceThenOpensInNewTabs) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  tolva::test::TempDir work;
  const fs::path source = work / "tabby";
  writeTabby(source);
  LiveTolva tolva(LiveTolva::probeFor("extensions-newtab"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  const std::string id = install(tolva, source);
  ASSERT_FALSE(id.empty()) << extensions(tolva).dump();
  const std::string page = "chrome-extension://" + id + "/tab.html";
  const std::string question = "Show “Tabby” in new tabs?";
  auto asked = [&] {
    int times = 0;
    const json answer = tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    for (const auto& title : answer["asked"])
      if (title == question) ++times;
    return times;
  };
  auto pagesOpen = [&](std::size_t count) {
    return tolva.until([&] {
      json tabs = LiveTabs::list(tolva);
      std::size_t shown = 0;
      for (const auto& tab : tabs)
        if (tab["url"] == page && tab["title"] == "Tabby Tab") ++shown;
      return shown == count && tabs.size() == count + 1 && tabs.back()["active"] == true &&
             tabs.back()["url"] == page;
    });
  };
  EXPECT_EQ(asked(), 0);

  // The first new tab opens blank and asks; the answer (yes, given beforehand) turns that very tab into
  // the extension's page.
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  EXPECT_TRUE(pagesOpen(1)) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(asked(), 1);

  // The next one opens on the page at once, with no second question.
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  EXPECT_TRUE(pagesOpen(2)) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(asked(), 1);

  // Switched off, new tabs are blank again.
  EXPECT_EQ(tolva.ask({{"do", "ext-enable"}, {"id", id}, {"on", false}})["enabled"], false);
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  EXPECT_TRUE(tolva.until([&] {
    json tabs = LiveTabs::list(tolva);
    return tabs.size() == 4 && tabs.back()["active"] == true && tabs.back()["url"] == "";
  })) << LiveTabs::list(tolva).dump();
  EXPECT_EQ(asked(), 1);
  EXPECT_TRUE(tolva.run.alive());
}

// A folder refused for a link that leaves it is told in a notice that is gone in moments; the extensions
// page keeps why, under the folder loader, until the person dismisses it.
TEST(ExtensionsPageLive, AFolderRefusedStaysExplainedOnTheExtensionsPage) {
  tolva::test::TempDir work;
  const fs::path leaky = work / "leaky";
  writeFile(leaky / "manifest.json", json{{"manifest_version", 3}, {"name", "Leaky"}, {"version", "1.0"}}.dump());
  writeFile(work / "secret.txt", "not the extension's");
  fs::create_symlink(work / "secret.txt", leaky / "leak.txt");
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("extensions-refused"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", leaky.string()}})["started"], true);
  const std::string reason = "Couldn't copy the extension: the link leak.txt leads outside the extension's folder";
  // Long after its notice has gone, the page tells it.
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}})["toastText"] == reason; }));
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}})["toast"].is_null(); }));
  json panel;
  ASSERT_TRUE(openExtensionsPage(tolva, panel)) << panel.dump();
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["folderRefusal"].is_object(); })) << panel.dump();
  EXPECT_EQ(panel["folderRefusal"]["title"], "Not loaded from “leaky”");
  EXPECT_EQ(panel["folderRefusal"]["reason"], reason);
  EXPECT_TRUE(extensions(tolva).empty());
  // "Dismiss" takes it away.
  ASSERT_TRUE(hasFrame(panel["folderRefusal"]["dismissFrame"])) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(panel["folderRefusal"]["dismissFrame"]));
  EXPECT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["folderRefusal"].is_null(); })) << panel.dump();
  EXPECT_TRUE(tolva.run.alive());
}

// The shown folder dialog, or null.
json folderDialog(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  if (seen.is_object())
    for (const auto& window : seen["windows"])
      if (window["visible"] == true && window["kind"].get<std::string>().find("FileChooser") != std::string::npos)
        return window;
  return nullptr;
}

// "Choose…" on the extensions page asks for the folder that holds the manifest, over the browser's window
// (the extensions menu's "Load Unpacked…" opens the same dialog).
TEST(ExtensionsPageLive, TheFolderDialogAsksForTheFolderThatHoldsTheManifest) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("extensions-folder-dialog"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  json panel;
  ASSERT_TRUE(openExtensionsPage(tolva, panel)) << panel.dump();
  // The folder card is the page's last: the wheel over the page brings it into view.
  ASSERT_FALSE(panel["rows"].empty()) << panel.dump();
  auto at = tolva.origin();
  ASSERT_TRUE(at);
  const json first = panel["rows"][0]["frame"];
  ASSERT_TRUE(tolva.hands.move(at->first + first[0].get<int>() + first[2].get<int>() / 2,
                               at->second + first[1].get<int>() + first[3].get<int>() / 2));
  for (int turn = 0; turn < 8; ++turn) ASSERT_TRUE(tolva.hands.click(5));
  json load;
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    for (const auto& row : p["rows"])
      if (row["title"] == "Load an unpacked extension" && hasFrame(row["controlFrame"])) load = row;
    return load.is_object();
  })) << panel.dump();
  EXPECT_EQ(load["label"], "Choose…");
  ASSERT_TRUE(tolva.clickIn(load["controlFrame"]));
  json dialog;
  ASSERT_TRUE(tolva.until([&] { return (dialog = folderDialog(tolva)).is_object(); })) << "no folder dialog";
  EXPECT_EQ(dialog["title"], "Choose the folder that holds the extension's manifest.json.");
  const json buttons = dialog.value("buttons", json::array());
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "Load Extension"), buttons.end()) << buttons.dump();
  EXPECT_EQ(dialog["over"], "GtkApplicationWindow");
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(tolva.until([&] { return folderDialog(tolva).is_null(); })) << "the dialog stayed";

  EXPECT_TRUE(extensions(tolva).empty());
  EXPECT_TRUE(tolva.run.alive());
}

// The refusal's card holds all of its reason from the first time it is drawn, in every language, also when
// it comes onto the open page: the reason wraps to the card's width and the card is as tall as its lines.
struct RefusalLanguage {
  std::string tongue;
  std::string reason;
  friend void PrintTo(const RefusalLanguage& language, std::ostream* out) { *out << language.tongue; }
};

class ExtensionsRefusalCardLive : public ::testing::TestWithParam<RefusalLanguage> {};

bool holds(const json& outer, const json& inner) {
  const int x = outer[0], y = outer[1], w = outer[2], h = outer[3];
  const int ix = inner[0], iy = inner[1], iw = inner[2], ih = inner[3];
  return ix >= x && iy >= y && ix + iw <= x + w && iy + ih <= y + h;
}

TEST_P(ExtensionsRefusalCardLive, TheCardHoldsEveryLineOfTheReasonWhenFirstDrawn) {
  const RefusalLanguage language = GetParam();
  tolva::test::TempDir work;
  const fs::path leaky = work / "leaky";
  writeFile(leaky / "manifest.json", json{{"manifest_version", 3}, {"name", "Leaky"}, {"version", "1.0"}}.dump());
  writeFile(work / "secret.txt", "not the extension's");
  fs::create_symlink(work / "secret.txt", leaky / "leak.txt");
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("extensions-refusal-card-" + language.tongue), false);
  fs::create_directories(tolva.run.home / "config" / "Tolva");
  std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
      << json{{"bench", true}, {"tongue", language.tongue}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  // The page is open when the folder is refused: the card comes onto it.
  json panel;
  ASSERT_TRUE(openExtensionsPage(tolva, panel)) << panel.dump();
  ASSERT_TRUE(panel["folderRefusal"].is_null()) << panel.dump();
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", leaky.string()}})["started"], true);
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["folderRefusal"].is_object(); })) << panel.dump();
  const json refusal = panel["folderRefusal"];
  ASSERT_EQ(refusal["reason"], language.reason);
  ASSERT_TRUE(hasFrame(refusal["frame"]) && hasFrame(refusal["reasonFrame"])) << refusal.dump();
  // The reason is long enough to take two lines at the page's width.
  EXPECT_GT(refusal["reasonFrame"][3].get<int>(), 30) << refusal.dump();
  EXPECT_TRUE(holds(refusal["frame"], refusal["reasonFrame"])) << refusal.dump();
  EXPECT_TRUE(holds(refusal["frame"], refusal["dismissFrame"])) << refusal.dump();
  tolva.shot(language.tongue == "en" ? "card-refusal" : "card-refusal-" + language.tongue);
  EXPECT_TRUE(tolva.run.alive());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ExtensionsRefusalCardLive,
    ::testing::Values(
        RefusalLanguage{"en", "Couldn't copy the extension: the link leak.txt leads outside the extension's folder"},
        RefusalLanguage{"ru", "Не удалось скопировать расширение: ссылка leak.txt ведёт за пределы папки расширения"}),
    [](const ::testing::TestParamInfo<RefusalLanguage>& info) { return info.param.tongue == "en" ? "English" : "Russian"; });

// Ctrl+T with the start tab still blank brings that tab forward instead of opening another: it asks all
// the same, and the answer turns the start tab into the extension's page.
TEST(ExtensionsPageLive, NewTabOnTheBlankStartTabAsksAboutTheExtensionsPage) {
  tolva::test::TempDir work;
  writeTabby(work / "tabby");
  LiveTolva tolva(LiveTolva::probeFor("extensions-newtab-start"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_EQ(LiveTabs::list(tolva).size(), 1u);
  const std::string id = install(tolva, work / "tabby");
  ASSERT_FALSE(id.empty()) << extensions(tolva).dump();
  const std::string page = "chrome-extension://" + id + "/tab.html";
  // The blank tab has no page to click into: the pointer over the window puts the keys there.
  auto box = tolva.window();
  ASSERT_TRUE(box);
  ASSERT_TRUE(tolva.hands.move(box->x + box->width / 2, box->y + box->height - 40));
  ASSERT_TRUE(tolva.hands.key("ctrl+t"));
  EXPECT_TRUE(tolva.until([&] {
    json tabs = LiveTabs::list(tolva);
    return tabs.size() == 1 && tabs[0]["url"] == page && tabs[0]["title"] == "Tabby Tab";
  })) << LiveTabs::list(tolva).dump();
  const json asked = tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"];
  EXPECT_EQ(std::count(asked.begin(), asked.end(), json("Show “Tabby” in new tabs?")), 1) << asked.dump();
  EXPECT_TRUE(tolva.run.alive());
}

// A local store holding the signed package of one extension, with the settings that make this server the
// store's host; the test lays out the item pages.
struct LocalStorePages {
  CrxKit::Key key = CrxKit::makeKey();
  std::string id = key.id();
  LocalStore store;
  TestServer& server = store.server;

  LocalStorePages() { store.packages[id] = CrxKit::package(CrxKit::extensionZip("Store Friend", "1.0"), key); }
  void settle(LiveTolva& tolva) {
    const fs::path settingsFile =
        tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json");
    fs::create_directories(settingsFile.parent_path());
    std::ofstream(settingsFile) << json{{"bench", true},
                                        {"extensions.store", store.service()},
                                        {"extensions.storeHost", "127.0.0.1:" + std::to_string(server.port())}}
                                       .dump();
  }
};

// The one installed extension once it is loaded; null (and a failure) when that never comes.
json awaitOneLoaded(LiveTolva& tolva) {
  json installed;
  EXPECT_TRUE(tolva.until([&] {
    json list = extensions(tolva);
    if (list.size() != 1 || list[0]["loaded"] != true) return false;
    installed = list[0];
    return true;
  })) << extensions(tolva).dump();
  return installed;
}

json storeOffer(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  return seen.is_object() ? seen["storeOffer"] : json();
}

TEST(ExtensionsPageLive, ARealClickOnTheStorePagesAddButtonInstallsTheSignedPackage) {
  LocalStorePages store;
  const std::string id = store.id;
  TestServer& server = store.server;
  // An item page shaped like the store's: its own install button disabled, a banner for another browser.
  server.page("/detail/store-friend/" + id,
              "<!doctype html><title>Store Friend</title><body style='margin:40px'>"
              "<div id=banner><p>Better in another browser</p><button aria-label='Switch to Chrome'>Switch</button></div>"
              "<h1>Store Friend</h1><div><button disabled style='font-size:24px;padding:12px 40px'>"
              "<span>Add to Chrome</span></button></div></body>");
  LiveTolva tolva(LiveTolva::probeFor("extensions-storepage"), false);
  store.settle(tolva);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::loadFirst(tolva, server.url("/detail/store-friend/" + id), "Store Friend");
  ASSERT_FALSE(tab.empty());
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"], "yes");

  // The script's button, where the store's was; the banner is gone.
  const std::string look =
      "(() => { const b = document.querySelector('button[data-brenno=\"add\"]');"
      " if (!b) return null; const r = b.getBoundingClientRect();"
      " return {text: b.textContent.trim(), disabled: b.disabled, x: r.x, y: r.y, w: r.width, h: r.height,"
      " theirs: getComputedStyle(document.querySelector('button[data-brenno=\"theirs\"]')).display,"
      " banner: getComputedStyle(document.getElementById('banner')).display}; })()";
  json button;
  ASSERT_TRUE(tolva.until([&] {
    button = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", look}})["value"];
    return button.is_object() && button["text"] == "Add to Tolva";
  })) << button.dump();
  EXPECT_EQ(button["disabled"], false);
  EXPECT_EQ(button["theirs"], "none");
  EXPECT_EQ(button["banner"], "none");
  EXPECT_TRUE(extensions(tolva).empty());
  // The page's own button serves this item: the offer bar stays away.
  EXPECT_TRUE(tolva.until([&] { return storeOffer(tolva)["shown"] == false; })) << storeOffer(tolva).dump();

  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}}, 30);
    return seen.is_object() && seen["address"].is_object() && seen["address"]["shown"] == false &&
           hasFrame(seen["pageFrame"]);
  }));
  // Measured where the page is laid out at its final size, as a person sees it.
  const json frame = LiveTabs::laidOutFrame(tolva, tab);
  ASSERT_TRUE(hasFrame(frame));
  button = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", look}})["value"];
  ASSERT_TRUE(button.is_object()) << button.dump();
  const json target = {frame[0].get<int>() + static_cast<int>(button["x"].get<double>()),
                       frame[1].get<int>() + static_cast<int>(button["y"].get<double>()),
                       static_cast<int>(button["w"].get<double>()), static_cast<int>(button["h"].get<double>())};
  ASSERT_TRUE(tolva.clickIn(target));
  const json installed = awaitOneLoaded(tolva);
  EXPECT_EQ(installed["id"], id);
  EXPECT_EQ(installed["name"], "Store Friend");
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"], json::array({"Add “Store Friend” to Tolva?"}));
  // The state pushed back: the page's button now says it is added, and takes no more clicks.
  EXPECT_TRUE(tolva.until([&] {
    button = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", look}})["value"];
    return button.is_object() && button["text"] == "Added to Tolva" && button["disabled"] == true;
  })) << button.dump();
  EXPECT_TRUE(tolva.run.alive());
}

// An item page where the script finds no store button to stand in for: the bar over the page offers the
// extension, a real click on its "Add" installs it through the question, and the bar goes.
TEST(ExtensionsPageLive, TheOfferBarAddsTheExtensionOfAStorePageWithoutAButton) {
  LocalStorePages store;
  store.server.page("/detail/store-friend/" + store.id,
                    "<!doctype html><title>Store Friend</title><h1>Store Friend</h1><p>No button here.</p>");
  store.server.page("/elsewhere", titledPage("Elsewhere"));
  LiveTolva tolva(LiveTolva::probeFor("extensions-storeoffer"), false);
  store.settle(tolva);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::loadFirst(tolva, store.server.url("/elsewhere"), "Elsewhere");
  ASSERT_FALSE(tab.empty());
  EXPECT_EQ(storeOffer(tolva)["shown"], false);
  ASSERT_TRUE(LiveTabs::load(tolva, tab, store.server.url("/detail/store-friend/" + store.id), "Store Friend"));
  json bar;
  ASSERT_TRUE(tolva.until([&] {
    bar = storeOffer(tolva);
    return bar.is_object() && bar["shown"] == true && bar["buttons"].size() == 1 &&
           hasFrame(bar["buttons"][0]["frame"]);
  })) << bar.dump();
  EXPECT_EQ(bar["text"], "Add this extension to Tolva");
  EXPECT_EQ(bar["buttons"][0]["text"], "Add");

  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"], "yes");
  ASSERT_TRUE(tolva.clickIn(bar["buttons"][0]["frame"]));
  const json installed = awaitOneLoaded(tolva);
  EXPECT_EQ(installed["id"], store.id);
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["asked"], json::array({"Add “Store Friend” to Tolva?"}));
  EXPECT_TRUE(tolva.until([&] { return storeOffer(tolva)["shown"] == false; })) << storeOffer(tolva).dump();
  EXPECT_TRUE(tolva.run.alive());
}

// Added by its id on the open page, with the program's processor crowded as on a loaded machine: the page
// lists it once it is in, the ring gives way to "Add" again, the toolbar shows its menu and the panel still
// closes. The window draws with GL on the software rasterizer, as on a machine without a graphics driver:
// there each frame of the turning ring takes longer than a frame's interval, the next is always due, and
// updates waiting for an idle turn never ran.
TEST(ExtensionsPageLive, AnExtensionAddedByItsIdOnTheOpenPageIsListedAndThePanelStillCloses) {
  LocalStorePages store;
  store.server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("extensions-pageadd"), false);
  tolva.run.environment.push_back({"GSK_RENDERER", "gl"});
  store.settle(tolva);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, store.server.url("/plain"), "Plain").empty());
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"], "yes");

  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+comma"));
  json panel;
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return !p["page"].is_null(); })) << panel.dump();
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "extensions") chip = c;
  ASSERT_TRUE(chip.is_object()) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) {
    return p["page"] == "extensions" && p["storeLink"].is_object() && hasFrame(p["storeLink"]["frame"]);
  })) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(panel["storeLink"]["frame"]));
  ASSERT_TRUE(tolva.hands.type(store.id));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) {
    return p["storeAdd"].is_object() && p["storeAdd"]["sensitive"] == true && hasFrame(p["storeAdd"]["frame"]);
  })) << panel.dump();
  tolva::test::CrowdedProcessor crowd(tolva.run.pid);
  ASSERT_TRUE(crowd.crowded());
  ASSERT_TRUE(tolva.clickIn(panel["storeAdd"]["frame"]));
  const json installed = awaitOneLoaded(tolva);
  EXPECT_EQ(installed["id"], store.id);

  EXPECT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    return p["extensions"].size() == 1 && p["extensions"][0]["name"] == "Store Friend" && p["storeAdd"].is_object();
  })) << panel.dump();
  EXPECT_TRUE(tolva.until([&] { return tolva.ask({{"do", "probe"}}, 30)["extensionsDoor"].is_array(); }));
  ASSERT_TRUE(tolva.hands.key("Escape"));
  EXPECT_TRUE(tolva.until([&] { return panelOf(tolva)["open"] == false; })) << panelOf(tolva).dump();
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extensions_page_test
