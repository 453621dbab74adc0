#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "LivePages.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::titledPage;

namespace settings_test {

// The settings panel as the window draws it.
json panelOf(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  if (!seen.is_object() || !seen["settingsPanel"].is_object()) return json::object();
  return seen["settingsPanel"];
}

bool hasFrame(const json& frame) {
  return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0 && frame[3].get<int>() > 0;
}

json rowTitled(const json& panel, const std::string& title) {
  if (panel.contains("rows"))
    for (const auto& row : panel["rows"])
      if (row["title"] == title) return row;
  return nullptr;
}

json optionOf(const json& row, const std::string& text) {
  if (row.is_object() && row.contains("options"))
    for (const auto& option : row["options"])
      if (option["text"] == text) return option;
  return nullptr;
}

// Waits until the panel satisfies the condition; the last panel seen is left in `panel`. An open panel
// counts only once it is laid out: rows put up a moment ago have no place yet, and a click at their
// reported frames would land elsewhere.
bool waitPanel(LiveTolva& tolva, json& panel, const std::function<bool(const json&)>& done) {
  return tolva.until([&] {
    if (!tolva.run.alive()) return true;
    panel = panelOf(tolva);
    return (panel["open"] != true || panel["laidOut"] == true) && done(panel);
  }) && tolva.run.alive();
}

// Opens the panel with its key, as a person does, once a page has the window's attention.
void openWithKeys(LiveTolva& tolva, json& panel) {
  ASSERT_TRUE(tolva.clickPage());
  ASSERT_TRUE(tolva.hands.key("ctrl+comma"));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["open"] == true && !p["page"].is_null(); }))
      << panel.dump();
}

// The colour of the picture at a point of a frame, a fraction of the way across, half way down.
// Chooses Russian on the open General page; in a test run the language changes in place, so the open
// panel speaks Russian at once.
void chooseRussian(LiveTolva& tolva, json& panel) {
  json language;
  for (const auto& row : panel["rows"])
    if (optionOf(row, "Русский").is_object()) language = row;
  ASSERT_TRUE(language.is_object()) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(optionOf(language, "Русский")["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return rowTitled(p, "Поисковая система").is_object(); }))
      << panel.dump();
}

std::optional<std::array<int, 3>> colourAt(const std::string& file, const json& frame, double across = 0.5) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!picture) return std::nullopt;
  const int x = frame[0].get<int>() + static_cast<int>(frame[2].get<int>() * across),
            y = frame[1].get<int>() + frame[3].get<int>() / 2;
  std::optional<std::array<int, 3>> out;
  if (x >= 0 && y >= 0 && x < gdk_pixbuf_get_width(picture) && y < gdk_pixbuf_get_height(picture)) {
    const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                      x * gdk_pixbuf_get_n_channels(picture);
    out = std::array<int, 3>{p[0], p[1], p[2]};
  }
  g_object_unref(picture);
  return out;
}

int brightness(const std::array<int, 3>& c) { return (c[0] + c[1] + c[2]) / 3; }

// Every page's chip is in view at the default window size, in each language: none runs past the panel.
TEST(Settings, EveryPageChipFitsThePanelInEachLanguage) {
  for (const char* language : {"en", "ru"}) {
    LiveTolva tolva(LiveTolva::probeFor(std::string("settings-chips-") + language), false);
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", language}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    tolva.ask({{"do", "ui"}, {"settings", true}});
    json panel;
    ASSERT_TRUE(tolva.until([&] {
      panel = panelOf(tolva);
      return panel["open"] == true && hasFrame(panel["frame"]) && panel["chips"].size() == 7u &&
             hasFrame(panel["chips"][6]["frame"]);
    }, 20)) << panel.dump();
    const json& box = panel["frame"];
    for (const auto& chip : panel["chips"]) {
      const json& at = chip["frame"];
      EXPECT_GE(at[0].get<int>(), box[0].get<int>()) << language << ": " << chip.dump();
      EXPECT_LE(at[0].get<int>() + at[2].get<int>(), box[0].get<int>() + box[2].get<int>()) << language << ": " << chip.dump();
    }
  }
}

TEST(Settings, ChangedWithRealInputAndKeptOverARestart) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("settings"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  tolva.ask({{"do", "ui"}, {"look", "light"}});

  json panel;
  openWithKeys(tolva, panel);
  EXPECT_EQ(panel["page"], "general");
  ASSERT_EQ(panel["chips"].size(), 7u) << panel.dump();

  // The search engine, from its menu.
  json engine = rowTitled(panel, "Search engine");
  ASSERT_TRUE(engine.is_object()) << panel.dump();
  EXPECT_EQ(engine["value"], "Google");
  ASSERT_TRUE(hasFrame(engine["controlFrame"])) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(engine["controlFrame"]));
  json item;
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    for (const auto& entry : p["menu"])
      if (entry["text"] == "DuckDuckGo" && hasFrame(entry["frame"])) item = entry;
    return item.is_object();
  })) << panel.dump() << "\nwhole state: " << tolva.ask({{"do", "probe"}}, 30).dump();
  // The one click brought the list up once.
  EXPECT_EQ(rowTitled(panel, "Search engine")["list"]["timesUp"], 1) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(item["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) {
    json row = rowTitled(p, "Search engine");
    return row.is_object() && row["value"] == "DuckDuckGo";
  })) << panel.dump();

  // The layout: the Tabs page's first switch puts the tabs in a sidebar.
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "tabs") chip = c;
  ASSERT_TRUE(chip.is_object());
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["page"] == "tabs"; })) << panel.dump();
  json sidebar = rowTitled(panel, "Sidebar tabs");
  ASSERT_TRUE(sidebar.is_object()) << panel.dump();
  EXPECT_EQ(sidebar["on"], false);
  ASSERT_TRUE(rowTitled(panel, "Tabs along the bottom").is_object());
  ASSERT_TRUE(tolva.clickIn(sidebar["controlFrame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) {
    json row = rowTitled(p, "Sidebar tabs");
    return row.is_object() && row["on"] == true &&
           rowTitled(p, "Hide the sidebar until the pointer reaches the edge").is_object();
  })) << panel.dump();
  // The window really lays its tabs out in the sidebar now.
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}}, 30);
    for (const auto& entry : seen["list"])
      if (entry["kind"] == "row") return true;
    return false;
  })) << "no sidebar rows";

  // The picture of the window shows the panel over the page, and the switch drawn on.
  const std::string file = (tolva.run.support / "settings.png").string();
  sidebar = rowTitled(panel, "Sidebar tabs");
  json picture;
  std::optional<std::array<int, 3>> track;
  // The track's colour eases to its new one: pictures are taken until it has arrived (or the wait ends).
  // Beside the knob, which sits at the trailing end when on and at the leading end when off.
  tolva.until([&] {
    picture = tolva.ask({{"do", "picture"}, {"path", file}, {"settle", 0.5}, {"replace", true}});
    track = colourAt(file, sidebar["controlFrame"], 0.2);
    return picture.contains("error") || (track && brightness(*track) < 90);
  });
  ASSERT_FALSE(picture.contains("error")) << picture.dump();
  ASSERT_TRUE(track.has_value());
  // On: the track is filled with the text colour, dark in the light look.
  EXPECT_LT(brightness(*track), 90) << (*track)[0] << "," << (*track)[1] << "," << (*track)[2];
  json bottomless = rowTitled(panel, "Hide the sidebar until the pointer reaches the edge");
  auto off = colourAt(file, bottomless["controlFrame"], 0.8);
  auto knob = colourAt(file, bottomless["controlFrame"], 0.27);
  ASSERT_TRUE(off.has_value() && knob.has_value());
  // Off: a pale track, the white knob brighter still.
  EXPECT_GT(brightness(*off), 150);
  EXPECT_LT(brightness(*off), 235);
  EXPECT_GT(brightness(*knob), brightness(*off));
  // The panel's own ground is the light base colour, at the header's empty middle.
  json frame = panel["frame"];
  auto ground = colourAt(file, json::array({frame[0].get<int>() + frame[2].get<int>() / 2 - 10, frame[1].get<int>() + 4, 20, 4}));
  ASSERT_TRUE(ground.has_value());
  EXPECT_GT(brightness(*ground), 230);

  // In the dark look the same controls take the dark palette, without being rebuilt.
  tolva.ask({{"do", "ui"}, {"look", "dark"}});
  const std::string darkFile = (tolva.run.support / "settings-dark.png").string();
  std::optional<std::array<int, 3>> darkGround, darkTrack;
  tolva.until([&] {
    picture = tolva.ask({{"do", "picture"}, {"path", darkFile}, {"settle", 0.5}, {"replace", true}});
    darkGround = colourAt(darkFile, json::array({frame[0].get<int>() + frame[2].get<int>() / 2 - 10, frame[1].get<int>() + 4, 20, 4}));
    darkTrack = colourAt(darkFile, sidebar["controlFrame"], 0.2);
    return picture.contains("error") || (darkTrack && darkGround && brightness(*darkTrack) > 180);
  });
  ASSERT_FALSE(picture.contains("error")) << picture.dump();
  ASSERT_TRUE(darkGround.has_value() && darkTrack.has_value());
  EXPECT_LT(brightness(*darkGround), 50);
  // On: the track is the text colour, light on dark.
  EXPECT_GT(brightness(*darkTrack), 180);
  tolva.ask({{"do", "ui"}, {"look", "light"}});

  // The language, back on General.
  for (const auto& c : panel["chips"])
    if (c["page"] == "general") chip = c;
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["page"] == "general"; })) << panel.dump();
  ASSERT_NO_FATAL_FAILURE(chooseRussian(tolva, panel));

  tolva.run.stop();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  openWithKeys(tolva, panel);
  // The last page chosen, the engine, the language and the layout all came back.
  EXPECT_EQ(panel["page"], "general");
  json again = rowTitled(panel, "Поисковая система");
  ASSERT_TRUE(again.is_object()) << panel.dump();
  EXPECT_EQ(again["value"], "DuckDuckGo");
  for (const auto& row : panel["rows"])
    if (json chosen = optionOf(row, "Русский"); chosen.is_object()) EXPECT_EQ(chosen["chosen"], true);
  bool sideRows = false;
  json seen = tolva.ask({{"do", "probe"}}, 30);
  for (const auto& entry : seen["list"]) sideRows = sideRows || entry["kind"] == "row";
  EXPECT_TRUE(sideRows);

  // The Privacy page offers to pause blocking on the site of the current tab, by its host.
  for (const auto& c : panel["chips"])
    if (c["page"] == "privacy") chip = c;
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["page"] == "privacy"; })) << panel.dump();
  json pause = rowTitled(panel, "Блокировать на 127.0.0.1");
  ASSERT_TRUE(pause.is_object()) << panel.dump();
  EXPECT_EQ(pause["on"], true);

  // Escape puts it away.
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["open"] == false; })) << panel.dump();
}

// Picks an entry of a settings row's menu with the pointer: the row's button, then the entry.
bool pickFromMenu(LiveTolva& tolva, json& panel, const std::string& rowTitle, const std::string& entry) {
  json row = rowTitled(panel, rowTitle);
  if (!row.is_object() || !tolva.clickIn(row["controlFrame"])) return false;
  json item;
  if (!waitPanel(tolva, panel, [&](const json& p) {
        for (const auto& e : p["menu"])
          if (e["text"] == entry && hasFrame(e["frame"])) item = e;
        return item.is_object();
      }))
    return false;
  return tolva.clickIn(item["frame"]) && waitPanel(tolva, panel, [&](const json& p) {
    json now = rowTitled(p, rowTitle);
    return now.is_object() && now["value"] == entry;
  });
}

TEST(Settings, CustomSearchTemplateTypedIntoThePanel) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("settings-custom"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  json panel;
  openWithKeys(tolva, panel);
  EXPECT_FALSE(panel.contains("template"));
  ASSERT_TRUE(pickFromMenu(tolva, panel, "Search engine", "Custom")) << panel.dump();
  // The empty template field shows under the engine row, and the detail says searches still go to Google.
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p.contains("template"); })) << panel.dump();
  EXPECT_EQ(panel["template"]["text"], "");
  EXPECT_EQ(rowTitled(panel, "Search engine")["detail"],
            "An http or https address with %s where the words go. Until then, Google");
  ASSERT_TRUE(tolva.clickIn(panel["template"]["frame"]));
  ASSERT_TRUE(tolva.hands.type("https://www.search.example/?q=%s"));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) {
    json row = rowTitled(p, "Search engine");
    return row.is_object() && row["detail"] == "Words go to search.example";
  })) << panel.dump();
  // Another engine hides the field and keeps the template; Custom again brings it back.
  ASSERT_TRUE(pickFromMenu(tolva, panel, "Search engine", "Bing")) << panel.dump();
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return !p.contains("template"); })) << panel.dump();
  ASSERT_TRUE(pickFromMenu(tolva, panel, "Search engine", "Custom")) << panel.dump();
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) {
    return p.contains("template") && p["template"]["text"] == "https://www.search.example/?q=%s";
  })) << panel.dump();
}

// The shown window of the folder dialog, or null.
json folderDialog(LiveTolva& tolva) {
  json seen = tolva.ask({{"do", "probe"}}, 30);
  if (seen.is_object())
    for (const auto& window : seen["windows"])
      if (window["visible"] == true && window["kind"].get<std::string>().find("FileChooser") != std::string::npos)
        return window;
  return nullptr;
}

TEST(Settings, DownloadsFolderDialogCancelledChangesNothing) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("settings-folder"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  json panel;
  openWithKeys(tolva, panel);
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "downloads") chip = c;
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return rowTitled(p, "Save to").is_object(); })) << panel.dump();
  const json before = rowTitled(panel, "Save to");
  // A test run keeps its downloads in its own support folder.
  EXPECT_NE(before["detail"].get<std::string>().find("Downloads"), std::string::npos) << before.dump();
  EXPECT_EQ(before["label"], "Change…");
  ASSERT_TRUE(tolva.clickIn(before["controlFrame"]));
  json dialog;
  ASSERT_TRUE(tolva.until([&] {
    dialog = folderDialog(tolva);
    return dialog.is_object();
  })) << "no folder dialog";
  EXPECT_EQ(dialog["title"], "Use this folder");
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(tolva.until([&] { return folderDialog(tolva).is_null(); })) << "the dialog stayed";
  // The dialog took the key: the panel is still up, the folder as it was.
  json after;
  ASSERT_TRUE(waitPanel(tolva, after, [](const json& p) { return p["open"] == true; }));
  EXPECT_EQ(rowTitled(after, "Save to")["detail"], before["detail"]);
}

TEST(Settings, DownloadsFolderChosenInTheDialogIsKept) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("settings-choose"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  const std::filesystem::path chosen = tolva.run.support / "Chosen place";
  std::filesystem::create_directories(chosen);
  json panel;
  openWithKeys(tolva, panel);
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == "downloads") chip = c;
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return rowTitled(p, "Save to").is_object(); })) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(rowTitled(panel, "Save to")["controlFrame"]));
  ASSERT_TRUE(tolva.until([&] { return folderDialog(tolva).is_object(); })) << "no folder dialog";
  // The path typed into the dialog's location, then its button.
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.hands.type(chosen.string() + "/"));
  ASSERT_TRUE(tolva.hands.key("Return"));
  ASSERT_TRUE(tolva.until([&] { return folderDialog(tolva).is_null(); })) << "the dialog stayed";
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    json row = rowTitled(p, "Save to");
    return row.is_object() && row["detail"] == chosen.string();
  })) << panel.dump();
}


// Goes to a page of the open panel through its chip and waits for the row titled so.
void toPage(LiveTolva& tolva, json& panel, const std::string& page, const std::string& row) {
  json chip;
  for (const auto& c : panel["chips"])
    if (c["page"] == page) chip = c;
  ASSERT_TRUE(chip.is_object()) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    return p["page"] == page && hasFrame(rowTitled(p, row)["controlFrame"]);
  })) << panel.dump();
  // A row below the panel's edge is brought up with the wheel, as a person scrolls to it.
  const auto below = [&](const json& p) {
    const json& box = p["frame"];
    const json at = rowTitled(p, row)["controlFrame"];
    return at[1].get<int>() + at[3].get<int>() > box[1].get<int>() + box[3].get<int>();
  };
  for (int turn = 0; turn < 40 && below(panel); ++turn) {
    const auto origin = tolva.origin();
    ASSERT_TRUE(origin);
    const json& box = panel["frame"];
    ASSERT_TRUE(tolva.hands.move(origin->first + box[0].get<int>() + box[2].get<int>() / 2,
                                 origin->second + box[1].get<int>() + box[3].get<int>() / 2));
    ASSERT_TRUE(tolva.hands.click(5));
    panel = panelOf(tolva);
  }
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return !below(p); })) << panel.dump();
}

// The settings that change what pages do say so in a toast, in the interface's language, when the person
// clicks them: blocking off and on again, spell checking, passkeys, and the forgotten camera and
// microphone answers.
TEST(Settings, ChangesThatReachPagesAreToldInAToast) {
  struct Row {
    const char* page;
    const char* title[2];
    const char* turnedOn[2];   // told when a switch goes on, or a button is pressed
    const char* turnedOff[2];  // told when a switch goes off
  };
  const Row rows[] = {
      {"privacy", {"Block ads and trackers", "Блокировать рекламу и трекеры"},
       {"Ads and trackers blocked", "Реклама и трекеры блокируются"},
       {"Blocking off — reload to see the difference",
        "Блокировка выключена — перезагрузите страницу, чтобы увидеть разницу"}},
      {"privacy", {"Block ads and trackers", "Блокировать рекламу и трекеры"},
       {"Ads and trackers blocked", "Реклама и трекеры блокируются"},
       {"Blocking off — reload to see the difference",
        "Блокировка выключена — перезагрузите страницу, чтобы увидеть разницу"}},
      {"privacy", {"Camera and microphone", "Камера и микрофон"},
       {"Camera and microphone choices forgotten", "Решения о камере и микрофоне забыты"}, {}},
      {"general", {"Check spelling as you type", "Проверять орфографию при вводе"},
       {"Spell checking on", "Проверка орфографии включена"},
       {"Spell checking off", "Проверка орфографии выключена"}},
      {"passwords", {"Offer passkeys", "Предлагать ключи доступа"},
       {"Passkeys offered again — reload the page", "Ключи доступа снова предлагаются — перезагрузите страницу"},
       {"Sites will ask for a password instead", "Сайты будут спрашивать пароль"}},
  };
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  for (int language : {0, 1}) {
    SCOPED_TRACE(language ? "ru" : "en");
    LiveTolva tolva(LiveTolva::probeFor(std::string("settings-toasts-") + (language ? "ru" : "en")), false);
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", language ? "ru" : "en"}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
    json panel;
    openWithKeys(tolva, panel);
    for (const Row& r : rows) {
      const std::string title = r.title[language];
      SCOPED_TRACE(title);
      toPage(tolva, panel, r.page, title);
      const json row = rowTitled(panel, title);
      const bool wasOn = row["control"] == "switch" && row["on"] == true;
      const std::string told = wasOn ? r.turnedOff[language] : r.turnedOn[language];
      ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
      EXPECT_TRUE(tolva.until([&] { return tolva.told(told); }, 10)) << told;
      if (row["control"] == "switch")
        EXPECT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return rowTitled(p, title)["on"] == !wasOn; }))
            << panel.dump();
    }
  }
}


// Middle-button scrolling switched on in the settings works at once in the page that was already open:
// a press of the wheel and a move of the pointer down scroll it, without a reload.
TEST(Settings, MiddleButtonScrollingReachesThePageAlreadyOpen) {
  TestServer server;
  server.page("/tall", titledPage("Tall"));
  LiveTolva tolva(LiveTolva::probeFor("settings-autoscroll"));
  ASSERT_TRUE(tolva.ready());
  const std::string id = LiveTabs::loadFirst(tolva, server.url("/tall"), "Tall");
  ASSERT_FALSE(id.empty());
  json panel;
  openWithKeys(tolva, panel);
  const std::string title = "Scroll with the middle button";
  toPage(tolva, panel, "general", title);
  ASSERT_EQ(rowTitled(panel, title)["on"], false) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(rowTitled(panel, title)["controlFrame"]));
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return rowTitled(p, title)["on"] == true; })) << panel.dump();
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["open"] == false; })) << panel.dump();

  const auto at = tolva.origin();
  const json frame = tolva.ask({{"do", "probe"}}, 30)["pageFrame"];
  ASSERT_TRUE(at && hasFrame(frame)) << frame.dump();
  const int x = at->first + frame[0].get<int>() + frame[2].get<int>() / 2;
  const int y = at->second + frame[1].get<int>() + frame[3].get<int>() / 3;
  const auto scrollY = [&] {
    const json answer = tolva.ask({{"do", "eval"}, {"id", id}, {"js", "scrollY"}});
    return answer["value"].is_number() ? answer["value"].get<double>() : -1.0;
  };
  ASSERT_EQ(scrollY(), 0);
  ASSERT_TRUE(tolva.hands.move(x, y));
  ASSERT_TRUE(tolva.hands.run({"mousedown", "2"}));
  for (int step = 1; step <= 10; ++step) ASSERT_TRUE(tolva.hands.move(x, y + step * 15));
  EXPECT_TRUE(tolva.until([&] { return scrollY() > 0; }, 10)) << scrollY();
  ASSERT_TRUE(tolva.hands.run({"mouseup", "2"}));
  EXPECT_EQ(tolva.crashLog(), "");
}


// A square PNG of one hue with a little pattern, large enough to count as a site's icon.
std::string iconPicture(guint8 red, guint8 blue) {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 32);
  guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      guchar* p = pixels + y * stride + x * 3;
      p[0] = red, p[1] = static_cast<guchar>((x * 7 + y * 13) % 256), p[2] = blue;
    }
  gchar* bytes = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(picture, &bytes, &size, "png", nullptr, nullptr);
  std::string out(bytes ? bytes : "", size);
  g_free(bytes);
  g_object_unref(picture);
  return out;
}

// Turning the appearance dark in the settings fetches the dark icon of the site open in a tab, which the
// light appearance left alone; the tab is not reloaded for it.
TEST(Settings, ADarkAppearanceFetchesTheOpenTabsDarkIcons) {
  TestServer server;
  server.page("/themed", "<!doctype html><title>Themed</title>"
                         "<link rel=icon href=/light.png media='(prefers-color-scheme: light)'>"
                         "<link rel=icon href=/dark.png media='(prefers-color-scheme: dark)'><p>Themed.</p>");
  server.file("/light.png", "image/png", iconPicture(250, 10));
  server.file("/dark.png", "image/png", iconPicture(10, 250));
  LiveTolva tolva(LiveTolva::probeFor("settings-icons"), false);
  std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
  std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"look", "light"}}.dump();
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/themed"), "Themed").empty());
  const std::filesystem::path icons = tolva.run.support / "icons";
  ASSERT_TRUE(tolva.until([&] { return std::filesystem::exists(icons / "127.0.0.1.png"); }, 30));
  EXPECT_EQ(server.hits("/dark.png"), 0);
  const int loads = server.hits("/themed");

  json panel;
  openWithKeys(tolva, panel);
  toPage(tolva, panel, "general", "Appearance");
  const json dark = optionOf(rowTitled(panel, "Appearance"), "Dark");
  ASSERT_TRUE(dark.is_object()) << panel.dump();
  ASSERT_TRUE(tolva.clickIn(dark["frame"]));
  EXPECT_TRUE(tolva.until([&] { return std::filesystem::exists(icons / "127.0.0.1@dark.png"); }, 30))
      << server.hits("/dark.png");
  EXPECT_EQ(server.hits("/dark.png"), 1);
  EXPECT_EQ(server.hits("/themed"), loads);
}

// An extension that switches the browser's password saving off is named on the Passwords page, with the
// switch still there to use; the detail says so in the interface's language.
TEST(Settings, ThePasswordsPageNamesTheExtensionThatTookOverSaving) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  tolva::test::TempDir work;
  const auto folder = work / "keeper";
  tolva::test::writeFile(folder / "manifest.json",
                         json{{"manifest_version", 3},
                              {"name", "Keeper Vault"},
                              {"version", "1.0"},
                              {"permissions", json::array({"privacy"})},
                              {"background", {{"service_worker", "worker.js"}}}}
                             .dump());
  tolva::test::writeFile(folder / "worker.js", "chrome.privacy.services.passwordSavingEnabled.set({value: false});\n");
  LiveTolva tolva(LiveTolva::probeFor("settings-owner"));
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());

  json panel;
  openWithKeys(tolva, panel);
  auto openPasswords = [&] {
    json chip;
    for (const auto& c : panel["chips"])
      if (c["page"] == "passwords") chip = c;
    ASSERT_TRUE(chip.is_object()) << panel.dump();
    ASSERT_TRUE(tolva.clickIn(chip["frame"]));
  };
  openPasswords();
  const std::string own = "Asked once per site, never again for a site you refuse";
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return rowTitled(p, "Offer to save passwords")["detail"] == own; }))
      << panel.dump();

  // The extension comes while the page is open: the page follows.
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
  const std::string named = "Keeper Vault does the saving — it asked Tolva not to offer";
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    return rowTitled(p, "Offer to save passwords")["detail"] == named;
  })) << panel.dump();
  const json save = rowTitled(panel, "Offer to save passwords");
  EXPECT_EQ(save["on"], true);
  EXPECT_EQ(save["control"], "switch");

  // Opened afresh with the keys, the page names it again.
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(waitPanel(tolva, panel, [](const json& p) { return p["open"] != true; }));
  openWithKeys(tolva, panel);
  ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return p["page"] == "passwords"; })) << panel.dump();
  EXPECT_EQ(rowTitled(panel, "Offer to save passwords")["detail"], named) << panel.dump();

  // In Russian the sentence is Russian around the extension's own name.
  auto choose = [&](const std::string& page) {
    json chip;
    for (const auto& c : panel["chips"])
      if (c["page"] == page) chip = c;
    ASSERT_TRUE(chip.is_object()) << panel.dump();
    ASSERT_TRUE(tolva.clickIn(chip["frame"]));
    ASSERT_TRUE(waitPanel(tolva, panel, [&](const json& p) { return p["page"] == page; })) << panel.dump();
  };
  choose("general");
  ASSERT_NO_FATAL_FAILURE(chooseRussian(tolva, panel));
  choose("passwords");
  const std::string russian = "Пароли сохраняет Keeper Vault — расширение попросило Tolva не предлагать";
  EXPECT_TRUE(waitPanel(tolva, panel, [&](const json& p) {
    for (const auto& row : p["rows"])
      if (row["detail"] == russian) return true;
    return false;
  })) << panel.dump();
}

// "Send Feedback" on the About page opens the same draft as the Help menu's item: the desktop's mail program
// gets a mailto address whose subject names the version and build and whose body adds the system. A mail
// program of the test's own, registered for mailto in the run's folders, writes down what it was given.
TEST(Settings, SendFeedbackOpensADraftWithTheVersionBuildAndSystem) {
  TestServer server;
  server.page("/plain", titledPage("Plain"));
  LiveTolva tolva(LiveTolva::probeFor("settings-feedback"), false);
  const std::filesystem::path given = tolva.run.home / "mail-given.txt";
  const std::filesystem::path program = tolva.run.home / "mail-program";
  tolva::test::writeFile(program, "#!/bin/sh\nprintf '%s' \"$1\" > '" + given.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  tolva::test::writeFile(tolva.run.home / "data" / "applications" / "tolva-test-mail.desktop",
                         "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + program.string() +
                             " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
  tolva::test::writeFile(tolva.run.home / "config" / "mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/mailto=tolva-test-mail.desktop\n");
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/plain"), "Plain").empty());
  json panel;
  openWithKeys(tolva, panel);
  toPage(tolva, panel, "about", "Found something wrong?");
  const json row = rowTitled(panel, "Found something wrong?");
  ASSERT_EQ(row["label"], "Send Feedback") << row.dump();
  ASSERT_TRUE(tolva.clickIn(row["controlFrame"]));
  std::string mail;
  ASSERT_TRUE(tolva.until([&] {
    std::ifstream in(given);
    mail.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !mail.empty();
  }, 20)) << "no mail program was started";
  gchar* plain = g_uri_unescape_string(mail.c_str(), nullptr);
  ASSERT_NE(plain, nullptr) << mail;
  const std::string text = plain;
  g_free(plain);
  EXPECT_EQ(text.rfind("mailto:feedback@tolva.app?", 0), 0u) << text;
  EXPECT_NE(text.find("subject=Tolva feedback — "), std::string::npos) << text;
  EXPECT_NE(text.find("body=\n\n—\nTolva "), std::string::npos) << text;
  EXPECT_NE(text.find(", build "), std::string::npos) << text;
  EXPECT_NE(text.find(", Linux "), std::string::npos) << text;
}

}  // namespace settings_test

// The About page's header opens with the application's badge beside the name: on the real screen, left of
// "Tolva", the accent-coloured ring around a black core, in both looks and in both languages.
TEST(Settings, TheAboutHeaderShowsTheBadge) {
  struct Case {
    const char* tongue;
    const char* look;
  };
  for (const Case c : {Case{"en", "light"}, Case{"ru", "dark"}}) {
    SCOPED_TRACE(c.tongue);
    LiveTolva tolva(LiveTolva::probeFor(std::string("settings-badge-") + c.tongue), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile())
        << json{{"bench", true}, {"tongue", c.tongue}, {"look", c.look}, {"settings.page", "about"}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
    ASSERT_TRUE(tolva.hands.key("ctrl+comma"));
    json panel;
    ASSERT_TRUE(settings_test::waitPanel(tolva, panel, [](const json& p) { return p["open"] == true && p["page"] == "about"; }))
        << panel.dump();
    // The name's line, drawn once the panel has come in.
    json name;
    ASSERT_TRUE(tolva.until([&] {
      json seen = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30);
      for (const auto& label : seen["labelFrames"])
        if (label.value("text", "") == "Tolva" && label["frame"][1].get<int>() > panel["frame"][1].get<int>() + 60)
          name = label["frame"];
      return name.is_array();
    }));
    auto at = tolva.origin();
    ASSERT_TRUE(at);
    // The 34-point badge sits 14 points left of the text lines, level with their middle; it is looked for
    // until the panel has come in.
    const int x = at->first + name[0].get<int>() - 14 - 34;
    std::size_t accent = 0, black = 0;
    EXPECT_TRUE(tolva.until([&] {
      auto grab = tolva::test::ScreenGrab::take(tolva.screen.name(), x - 4, at->second + name[1].get<int>() - 10, 42, 60);
      if (!grab) return false;
      accent = black = 0;
      for (const auto& p : grab->pixels) {
        accent += p[0] > 170 && p[1] > 60 && p[1] < 190 && p[2] < 90;  // the orange of either look
        black += p[0] < 16 && p[1] < 16 && p[2] < 16;
      }
      return accent >= 40 && black >= 60;
    }, 10)) << "accent ring " << accent << " pixels, black core " << black;
    tolva.shot(std::string("looks-about-") + c.tongue);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}
