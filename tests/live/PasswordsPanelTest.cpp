#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ScreenGrab.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::ScreenGrab;
using tolva::test::TestServer;

namespace passwords_panel_test {

// Where a label with this text is drawn, once it is.
json labelFrame(LiveTolva& tolva, const std::string& text) {
  json frame;
  tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30);
    if (!seen.is_object() || !seen["labelFrames"].is_array()) return false;
    for (const auto& label : seen["labelFrames"])
      if (label.value("text", "") == text) frame = label["frame"];
    return frame.is_array() && frame.size() == 4 && frame[2].get<int>() > 0;
  }, 20);
  return frame;
}

}  // namespace passwords_panel_test

using namespace passwords_panel_test;

// A login typed into the passwords panel by hand makes a site row that starts with the site's tile (its
// letter on a faint square, no icon being kept for it) just before the host, as the history's rows do.
TEST(PasswordsPanel, ASiteRowStartsWithTheSitesTile) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Text");
  struct Language {
    const char* tongue;
    const char* add;
    const char* save;
  };
  for (const Language& language : {Language{"en", "Add", "Save"}, Language{"ru", "Добавить", "Сохранить"}}) {
    SCOPED_TRACE(language.tongue);
    LiveTolva tolva(LiveTolva::probeFor(std::string("passwords-tile-") + language.tongue), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", language.tongue}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+alt+l"));
    const json add = labelFrame(tolva, language.add);
    ASSERT_TRUE(add.is_array());
    ASSERT_TRUE(tolva.clickIn(add));
    ASSERT_TRUE(labelFrame(tolva, language.save).is_array());
    ASSERT_TRUE(tolva.hands.type("alpha.example"));
    ASSERT_TRUE(tolva.hands.key("Tab"));
    ASSERT_TRUE(tolva.hands.type("ann"));
    ASSERT_TRUE(tolva.hands.key("Tab"));
    ASSERT_TRUE(tolva.hands.type("secret"));
    ASSERT_TRUE(tolva.hands.key("Return"));
    const json host = labelFrame(tolva, "alpha.example");
    ASSERT_TRUE(host.is_array()) << tolva.probe().dump();
    tolva.shot(std::string("looks-passwords-sites-") + language.tongue);

    auto at = tolva.origin();
    ASSERT_TRUE(at);
    const int hostX = at->first + host[0].get<int>();
    const int middle = at->second + host[1].get<int>() + host[3].get<int>() / 2;
    // The ground of the row in its left margin, and the square just before the host.
    auto ground = ScreenGrab::take(tolva.screen.name(), hostX - 33, middle, 1, 1);
    auto tile = ScreenGrab::take(tolva.screen.name(), hostX - 10 - 16, middle - 8, 16, 16);
    ASSERT_TRUE(ground && tile);
    const auto bare = ground->at(0, 0);
    auto off = [&](const std::array<std::uint8_t, 3>& p) {
      return std::abs(p[0] - bare[0]) + std::abs(p[1] - bare[1]) + std::abs(p[2] - bare[2]);
    };
    std::size_t marked = 0, faint = 0;
    for (const auto& p : tile->pixels) {
      marked += off(p) > 60;
      faint += off(p) > 0 && off(p) < 60;
    }
    EXPECT_GE(marked, 6u) << "no letter before the host";
    EXPECT_GE(faint, 100u) << "no faint square behind the letter";

    // Opened by a click, the site shows its account under it.
    ASSERT_TRUE(tolva.clickIn(host));
    EXPECT_TRUE(labelFrame(tolva, "••••••").is_array()) << "the account is not shown, its password hidden";
    tolva.shot(std::string("looks-passwords-open-") + language.tongue);
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

namespace passwords_panel_test {

bool hasClass(const json& control, const std::string& name) {
  if (!control.is_object() || !control["classes"].is_array()) return false;
  for (const auto& c : control["classes"])
    if (c == name) return true;
  return false;
}

// The passwords panel's button with this text as drawn, or null.
json panelButton(const json& seen, const std::string& text) {
  if (seen.is_object() && seen["passwordButtons"].is_array())
    for (const auto& b : seen["passwordButtons"])
      if (b.value("text", "") == text) return b;
  return nullptr;
}

}  // namespace passwords_panel_test

// The passwords panel speaks with the app's own controls: "Add", "Save", the browsers and "CSV file…" are
// the app's pills ("Add" and "Save" filled with ink), the add form's fields are the app's fields. An
// account's "Show", "Copy" and "Remove" are the app's quick buttons, shown only while the pointer is over
// its row; "Remove" there takes the account away. The CSV chooser says what file it wants where GTK shows
// text: the name of its filter. In both interface languages.
TEST(PasswordsPanel, SpeaksWithTheAppsOwnControls) {
  TestServer server;
  server.page("/", "<!doctype html><title>Page</title><p>Text");
  struct Language {
    const char* tongue;
    const char* add;
    const char* cancel;
    const char* save;
    const char* csv;
    const char* show;
    const char* copy;
    const char* remove;
    const char* files;
    const char* nothingKept;
  };
  const Language languages[] = {
      {"en", "Add", "Cancel", "Save", "CSV file…", "Show", "Copy", "Remove",
       "A passwords export, as Chrome or Google Password Manager write it.",
       "Nothing kept yet. Sign in somewhere and say yes, or bring yours in below."},
      {"ru", "Добавить", "Отмена", "Сохранить", "Файл CSV…", "Показать", "Скопировать", "Удалить",
       "Выгрузка паролей в том виде, в каком её пишут Chrome или Менеджер паролей Google.", nullptr},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.tongue);
    LiveTolva tolva(LiveTolva::probeFor(std::string("passwords-controls-") + language.tongue), false);
    std::filesystem::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", language.tongue}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_FALSE(LiveTabs::loadFirst(tolva, server.url("/"), "Page").empty());
    ASSERT_TRUE(tolva.clickPage());
    ASSERT_TRUE(tolva.hands.key("ctrl+alt+l"));
    json seen;
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.probe();
      return panelButton(seen, language.add).is_object() && panelButton(seen, language.csv).is_object();
    })) << seen["passwordButtons"].dump();
    const json add = panelButton(seen, language.add);
    EXPECT_TRUE(hasClass(add, "control-pill") && hasClass(add, "filled")) << add.dump();
    EXPECT_FALSE(hasClass(add, "suggested-action")) << add.dump();
    const json csv = panelButton(seen, language.csv);
    EXPECT_TRUE(hasClass(csv, "control-pill") && !hasClass(csv, "filled")) << csv.dump();

    // The add form: three of the app's fields, "Save" filled and held back until there is a site and a
    // password, "Cancel" in place of "Add" and no longer filled.
    ASSERT_TRUE(tolva.clickIn(add["frame"]));
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.probe();
      return panelButton(seen, language.save).is_object() && seen["passwordFields"].size() == 3;
    })) << seen["passwordButtons"].dump();
    for (const auto& field : seen["passwordFields"]) EXPECT_TRUE(hasClass(field, "control-field")) << field.dump();
    json save = panelButton(seen, language.save);
    EXPECT_TRUE(hasClass(save, "control-pill") && hasClass(save, "filled")) << save.dump();
    EXPECT_EQ(save["enabled"], false);
    const json cancel = panelButton(seen, language.cancel);
    EXPECT_TRUE(hasClass(cancel, "control-pill") && !hasClass(cancel, "filled")) << cancel.dump();
    ASSERT_TRUE(tolva.hands.type("https://www.Alpha.example/login"));
    ASSERT_TRUE(tolva.hands.key("Tab"));
    ASSERT_TRUE(tolva.hands.type("ann"));
    ASSERT_TRUE(tolva.hands.key("Tab"));
    ASSERT_TRUE(tolva.hands.type("secret"));
    ASSERT_TRUE(tolva.until([&] { return panelButton(tolva.probe(), language.save)["enabled"] == true; }));
    tolva.shot(std::string("pw-add-form-") + language.tongue);
    ASSERT_TRUE(tolva.hands.key("Return"));
    const json host = labelFrame(tolva, "alpha.example");
    ASSERT_TRUE(host.is_array()) << tolva.probe().dump();

    // Opened, the account row shows no buttons until the pointer is over it.
    ASSERT_TRUE(tolva.clickIn(host));
    const json secret = labelFrame(tolva, "••••••");
    ASSERT_TRUE(secret.is_array());
    auto at = tolva.origin();
    ASSERT_TRUE(at);
    auto accountButtons = [&](const json& seen) {
      json found = json::array();
      for (const char* text : {language.show, language.copy, language.remove})
        if (json b = panelButton(seen, text); b.is_object()) found.push_back(b);
      return found;
    };
    ASSERT_TRUE(tolva.hands.move(at->first + 4, at->second + 4));
    ASSERT_TRUE(tolva.until([&] { return accountButtons(tolva.probe()).empty(); }))
        << accountButtons(tolva.probe()).dump();
    ASSERT_TRUE(tolva.hands.move(at->first + secret[0].get<int>() + secret[2].get<int>() / 2,
                                 at->second + secret[1].get<int>() + secret[3].get<int>() / 2));
    json shown;
    ASSERT_TRUE(tolva.until([&] {
      shown = accountButtons(tolva.probe());
      return shown.size() == 3;
    })) << shown.dump();
    for (const auto& b : shown) {
      EXPECT_TRUE(hasClass(b, "tolva-quick")) << b.dump();
      EXPECT_FALSE(hasClass(b, "flat")) << b.dump();
    }
    EXPECT_TRUE(hasClass(shown[2], "password-remove")) << shown[2].dump();
    tolva.shot(std::string("pw-open-hover-") + language.tongue);
    ASSERT_TRUE(tolva.hands.move(at->first + 4, at->second + 4));
    ASSERT_TRUE(tolva.until([&] { return accountButtons(tolva.probe()).empty(); }))
        << accountButtons(tolva.probe()).dump();

    // The CSV chooser names the files it wants.
    ASSERT_TRUE(tolva.clickIn(panelButton(tolva.probe(), language.csv)["frame"]));
    json labels;
    ASSERT_TRUE(tolva.until([&] {
      seen = tolva.ask({{"do", "probe"}, {"labels", true}}, 30);
      labels = seen.is_object() ? seen["modalLabels"] : json();
      if (!labels.is_array()) return false;
      for (const auto& l : labels)
        if (l == language.files) return true;
      return false;
    })) << labels.dump();
    // The chooser is a window of its own, larger than the main one: the whole screen shows it.
    if (const char* folder = std::getenv("TOLVA_SHOTS"))
      if (auto grab = ScreenGrab::take(tolva.screen.name(), 0, 0, 1600, 1200))
        grab->save(std::filesystem::path(folder) / (std::string("pw-csv-chooser-") + language.tongue + ".png"));
    ASSERT_TRUE(tolva.hands.key("Escape"));
    ASSERT_TRUE(tolva.until([&] {
      for (const auto& window : tolva.probe()["windows"])
        if (window["visible"] == true && window["kind"].get<std::string>().find("FileChooser") != std::string::npos)
          return false;
      return true;
    }));

    // Under the pointer again, "Remove" takes the account away, and the site with it.
    ASSERT_TRUE(tolva.hands.move(at->first + secret[0].get<int>() + secret[2].get<int>() / 2,
                                 at->second + secret[1].get<int>() + secret[3].get<int>() / 2));
    json remove;
    ASSERT_TRUE(tolva.until([&] {
      remove = panelButton(tolva.probe(), language.remove);
      return remove.is_object();
    }));
    ASSERT_TRUE(tolva.clickIn(remove["frame"]));
    ASSERT_TRUE(tolva.until([&] {
      json labels = tolva.ask({{"do", "probe"}, {"labels", true}}, 30)["labels"];
      return labels.is_array() && std::find(labels.begin(), labels.end(), json("alpha.example")) == labels.end();
    }));
    if (language.nothingKept) EXPECT_TRUE(labelFrame(tolva, language.nothingKept).is_array());
    EXPECT_EQ(tolva.crashLog(), "");
  }
}
