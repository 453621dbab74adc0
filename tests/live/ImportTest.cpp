#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "ChromiumFixture.h"
#include "LiveTolva.h"
#include "platform/CopiedDatabase.h"

#include <TolvaPaths.h>

using nlohmann::json;
using tolva::test::LiveTolva;
namespace fs = std::filesystem;

namespace {

const fs::path fixture = tolva::test::chromiumFixture;

std::string fileText(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

json button(const json& seen, const std::string& text) {
  if (seen.is_object() && seen["importButtons"].is_array())
    for (const auto& b : seen["importButtons"])
      if (b.value("text", "") == text) return b;
  return nullptr;
}

bool hasLabel(const json& seen, const std::string& text) {
  if (!seen.is_object() || !seen["labels"].is_array()) return false;
  for (const auto& l : seen["labels"])
    if (l.is_string() && l.get<std::string>() == text) return true;
  return false;
}

std::vector<std::string> leftovers() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tolva::CopiedDatabase::parent(), ec))
    if (entry.path().filename().string().rfind("tolva-import-", 0) == 0) out.push_back(entry.path());
  return out;
}

}  // namespace

// A Chromium profile under the person's config folder: the passwords panel's import section offers it,
// a real click brings in its passwords and nothing else, the toast tells how many, and the list and the
// count show them.
TEST(Import, ChromiumFromThePasswordsPanel) {
  tolva::test::keepChromiumSafeStorage();
  static int runs = 0;  // each run its own keyring items, also when repeated
  LiveTolva tolva(LiveTolva::probeFor("import" + std::to_string(++runs) + "-"), false);
  fs::copy(fixture / "profile", tolva.run.home / "config" / "chromium", fs::copy_options::recursive);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"passwords", true}})["ok"], true);

  json chromium;
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    chromium = button(seen, "Chromium");
    return chromium.is_object() && chromium["enabled"] == true && button(seen, "CSV file…").is_object() &&
           hasLabel(seen, "Bring in from") && hasLabel(seen, "0 passwords");
  })) << tolva.ask({{"do", "probe"}})["importButtons"].dump();

  ASSERT_TRUE(tolva.clickIn(chromium["frame"]));
  const std::string summary = "3 passwords from Chromium";
  auto told = [&](const json& seen) {
    return seen.is_object() && seen["announced"].is_array()
               ? std::count(seen["announced"].begin(), seen["announced"].end(), json(summary))
               : 0;
  };
  json seen;
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    return told(seen) == 1 && button(seen, "Chromium")["enabled"] == true;
  })) << seen["announced"].dump();
  // The panel lists the passwords brought in, and counts them.
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    return hasLabel(seen, "3 passwords") && hasLabel(seen, "alpha.example") && hasLabel(seen, "beta.example") &&
           hasLabel(seen, "gamma.example");
  })) << seen["labels"].dump();

  // The browser's bookmarks, history and icons stay where they are.
  const fs::path support = tolva.run.support;
  EXPECT_EQ(fileText(support / "bookmarks.json").find("Alpha home"), std::string::npos);
  EXPECT_EQ(fileText(support / "history.json").find("Alpha news"), std::string::npos);
  EXPECT_FALSE(fs::exists(support / "icons" / "alpha.example.png"));
  EXPECT_TRUE(leftovers().empty());

  // Brought in again from the keyboard, the button keeping the focus the click gave it: the same counts,
  // and still one of each password.
  ASSERT_TRUE(tolva.until([&] {
    const json focus = tolva.ask({{"do", "probe"}})["focus"];
    return focus.is_object() && focus["kind"] == "GtkButton" &&
           focus["classes"].dump().find("import-source") != std::string::npos;
  })) << tolva.ask({{"do", "probe"}})["focus"].dump();
  EXPECT_EQ(told(tolva.ask({{"do", "probe"}})), 1);
  ASSERT_TRUE(tolva.hands.key("space"));
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    return told(seen) == 2 && button(seen, "Chromium")["enabled"] == true;
  })) << seen["announced"].dump();
  EXPECT_TRUE(hasLabel(seen, "3 passwords")) << seen["labels"].dump();
  EXPECT_EQ(fileText(support / "bookmarks.json").find("Alpha home"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());
}

namespace {

// The welcome panel as the probe reads it, once it shows `page` at rest.
json welcomeOn(LiveTolva& tolva, int page) {
  json panel;
  tolva.until([&] {
    json seen = tolva.ask({{"do", "probe"}}, 30);
    panel = seen.is_object() ? seen["welcomePanel"] : json();
    return panel.is_object() && panel["shown"] == true && panel["page"] == page && panel["moving"] == false;
  });
  return panel;
}

json welcomeButton(const json& panel, const std::string& text) {
  if (panel.is_object() && panel["buttons"].is_array())
    for (const auto& b : panel["buttons"])
      if (b.value("text", "") == text) return b["frame"];
  return json();
}

bool welcomeSays(const json& panel, const std::string& text) {
  if (panel.is_object() && panel["texts"].is_array())
    for (const auto& t : panel["texts"])
      if (t == text) return true;
  return false;
}

// Real clicks on the welcome's Next and Import; the line that tells what came over ("" when none came).
std::string importFromWelcome(LiveTolva& tolva, json& panel) {
  panel = welcomeOn(tolva, 0);
  if (!tolva.clickIn(welcomeButton(panel, "Next"))) return "";
  panel = welcomeOn(tolva, 1);
  if (!welcomeSays(panel, "From Chromium") || !tolva.clickIn(welcomeButton(panel, "Import"))) return "";
  std::string line;
  tolva.until([&] {
    panel = welcomeOn(tolva, 1);
    if (panel.is_object() && panel["texts"].is_array())
      for (const auto& t : panel["texts"])
        if (t.is_string() && t.get<std::string>().find(" · ") != std::string::npos) line = t;
    return !line.empty();
  });
  return line;
}

}  // namespace

// A first start on a machine with Chromium: the welcome's import page offers it, a real click on Import
// brings its bookmarks, passwords and history over, and one line tells how many of each.
TEST(Import, ChromiumFromTheWelcomeSequence) {
  tolva::test::keepChromiumSafeStorage();
  LiveTolva tolva(LiveTolva::probeFor("welcome-import"), false);
  fs::copy(fixture / "profile", tolva.run.home / "config" / "chromium", fs::copy_options::recursive);
  tolva.run.newcomer = true;
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json panel;
  ASSERT_EQ(importFromWelcome(tolva, panel), "6 bookmarks · 3 passwords · 4 places") << panel.dump();
  const fs::path support = tolva.run.support;
  EXPECT_TRUE(tolva.until([&] {
    const std::string bookmarks = fileText(support / "bookmarks.json");
    return bookmarks.find("\"Alpha home\"") != std::string::npos;
  })) << fileText(support / "bookmarks.json");
  EXPECT_TRUE(tolva.until([&] { return fileText(support / "history.json").find("Alpha news") != std::string::npos; }));
  // The passwords reach the passwords panel.
  ASSERT_TRUE(tolva.clickIn(welcomeButton(panel, "Skip").is_null() ? welcomeButton(panel, "Next")
                                                                   : welcomeButton(panel, "Skip")));
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"passwords", true}})["ok"], true);
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    return hasLabel(seen, "gamma.example") && hasLabel(seen, "3 passwords");
  })) << seen["labels"].dump();
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(tolva.crashLog(), "");
}

// A profile whose history is no file: the welcome's line says it could not be read instead of counting
// what the other profile held as all there was.
TEST(Import, TheWelcomeTellsWhatItCouldNotRead) {
  tolva::test::keepChromiumSafeStorage();
  LiveTolva tolva(LiveTolva::probeFor("welcome-import-unread"), false);
  const fs::path chromium = tolva.run.home / "config" / "chromium";
  fs::copy(fixture / "profile", chromium, fs::copy_options::recursive);
  fs::remove(chromium / "Default/History");
  ASSERT_EQ(::mkfifo((chromium / "Default/History").c_str(), 0600), 0);
  tolva.run.newcomer = true;
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json panel;
  EXPECT_EQ(importFromWelcome(tolva, panel),
            "6 bookmarks · 3 passwords · 1 place; history of 1 profile could not be read")
      << panel.dump();
  EXPECT_TRUE(leftovers().empty());
}

// The welcome's import page speaks with the app's own switches and sliding choice, as Settings does: a
// real click on a switch turns its part off and on again; the result of an import, long as it is when a
// part could not be read, wraps inside the page's column instead of widening the page; on the next page
// the tab-icon choice is the app's own too. In both interface languages.
TEST(Import, TheWelcomeImportPageUsesTheAppsOwnControls) {
  tolva::test::keepChromiumSafeStorage();
  for (const char* interfaceLanguage : {"en", "ru"}) {
    SCOPED_TRACE(interfaceLanguage);
    LiveTolva tolva(LiveTolva::probeFor(std::string("welcome-controls-") + interfaceLanguage), false);
    const fs::path chromium = tolva.run.home / "config" / "chromium";
    fs::copy(fixture / "profile", chromium, fs::copy_options::recursive);
    fs::remove(chromium / "Default/History");
    ASSERT_EQ(::mkfifo((chromium / "Default/History").c_str(), 0600), 0);
    fs::create_directories(tolva.run.settingsFile().parent_path());
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"tongue", interfaceLanguage}}.dump();
    tolva.run.newcomer = true;
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    json panel = welcomeOn(tolva, 0);
    ASSERT_TRUE(tolva.hands.key("Return"));
    panel = welcomeOn(tolva, 1);
    tolva.shot(std::string("looks-welcome-import-") + interfaceLanguage);
    ASSERT_EQ(panel["switches"].size(), 3u) << "not the app's own switches: " << panel.dump();
    for (const auto& toggle : panel["switches"]) EXPECT_EQ(toggle["on"], true);
    // The first part off by a click, and on again.
    for (const bool on : {false, true}) {
      ASSERT_TRUE(tolva.clickIn(panel["switches"][0]["frame"]));
      ASSERT_TRUE(tolva.until([&] {
        panel = welcomeOn(tolva, 1);
        return panel["switches"].size() == 3 && panel["switches"][0]["on"] == on;
      }, 10)) << panel.dump();
    }
    const json import = welcomeButton(panel, interfaceLanguage == std::string("en") ? "Import" : "Импортировать");
    ASSERT_TRUE(import.is_array()) << panel.dump();
    ASSERT_TRUE(tolva.clickIn(import));
    std::string line;
    ASSERT_TRUE(tolva.until([&] {
      panel = welcomeOn(tolva, 1);
      for (const auto& t : panel["texts"])
        if (t.is_string() && t.get<std::string>().find(" · ") != std::string::npos) line = t;
      return !line.empty();
    })) << panel.dump();
    tolva.shot(std::string("looks-welcome-imported-") + interfaceLanguage);
    // Every text of the page, the result included, inside the 520-point column around the panel's middle.
    const int middle = panel["frame"][0].get<int>() + panel["frame"][2].get<int>() / 2;
    const json drawn = tolva.ask({{"do", "probe"}, {"labelFrames", true}}, 30)["labelFrames"];
    int checked = 0;
    for (const auto& label : drawn) {
      bool onPage = false;
      for (const auto& t : panel["texts"]) onPage = onPage || t == label["text"];
      // The page's own lines (the menu bar above the panel has a "Bookmarks" too).
      if (!onPage || !label["frame"].is_array() || label["frame"][1].get<int>() < panel["frame"][1].get<int>()) continue;
      const json& f = label["frame"];
      EXPECT_GE(f[0].get<int>(), middle - 261) << label.dump();
      EXPECT_LE(f[0].get<int>() + f[2].get<int>(), middle + 261) << label.dump();
      ++checked;
    }
    EXPECT_GE(checked, 5) << drawn.dump();

    // The tab icons' choice: the app's sliding choice; a click on the second stores the icons.
    ASSERT_TRUE(tolva.hands.key("Return"));
    panel = welcomeOn(tolva, 2);
    ASSERT_EQ(panel["choices"].size(), 2u) << "not the app's own choice: " << panel.dump();
    EXPECT_EQ(panel["choices"][0]["chosen"], true) << panel.dump();
    tolva.shot(std::string("looks-welcome-layout-") + interfaceLanguage);
    ASSERT_TRUE(tolva.clickIn(panel["choices"][1]["frame"]));
    ASSERT_TRUE(tolva.until([&] {
      const json stored = json::parse(std::ifstream(tolva.run.settingsFile()), nullptr, false);
      return stored.is_object() && stored.value("glyph", "") == "icons";
    }, 10));
    EXPECT_TRUE(tolva.until([&] {
      panel = welcomeOn(tolva, 2);
      return panel["choices"].size() == 2 && panel["choices"][1]["chosen"] == true;
    }, 10)) << panel.dump();
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(tolva.crashLog(), "");
  }
}

// The bookmarks panel brings in another browser's bookmarks alone: a real click on its pill, the count
// told, and neither history nor passwords touched.
TEST(Import, ChromiumBookmarksFromTheBookmarksPanel) {
  tolva::test::keepChromiumSafeStorage();
  LiveTolva tolva(LiveTolva::probeFor("bookmarks-import"), false);
  fs::copy(fixture / "profile", tolva.run.home / "config" / "chromium", fs::copy_options::recursive);
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_EQ(tolva.ask({{"do", "ui"}, {"bookmarks", true}})["ok"], true);
  json chromium;
  ASSERT_TRUE(tolva.until([&] {
    chromium = button(tolva.ask({{"do", "probe"}}), "Chromium");
    return chromium.is_object() && chromium["enabled"] == true;
  })) << tolva.ask({{"do", "probe"}})["importButtons"].dump();
  EXPECT_TRUE(hasLabel(tolva.ask({{"do", "probe"}, {"labels", true}}), "Bring in from"));
  ASSERT_TRUE(tolva.clickIn(chromium["frame"]));
  json seen;
  ASSERT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}});
    return seen["announced"].is_array() &&
           std::count(seen["announced"].begin(), seen["announced"].end(), json("6 bookmarks from Chromium")) == 1;
  })) << seen["announced"].dump();
  const fs::path support = tolva.run.support;
  EXPECT_TRUE(tolva.until([&] {
    return fileText(support / "bookmarks.json").find("\"Alpha home\"") != std::string::npos;
  })) << fileText(support / "bookmarks.json");
  EXPECT_EQ(fileText(support / "history.json").find("Alpha news"), std::string::npos);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(tolva.crashLog(), "");
}

namespace import_test {

// Opens the passwords panel, clicks the Chromium button once it is offered and returns the line the
// import announced about it.
std::string importFromPasswordsPanel(LiveTolva& tolva) {
  if (tolva.ask({{"do", "ui"}, {"passwords", true}})["ok"] != true) return "no passwords panel";
  json chromium;
  if (!tolva.until([&] {
        chromium = button(tolva.ask({{"do", "probe"}}), "Chromium");
        return chromium.is_object() && chromium["enabled"] == true;
      }))
    return "no Chromium button";
  if (!tolva.clickIn(chromium["frame"])) return "no click";
  std::string told = "nothing told";
  tolva.until([&] {
    const json seen = tolva.ask({{"do", "probe"}});
    if (seen.is_object() && seen["announced"].is_array())
      for (const auto& line : seen["announced"])
        if (line.is_string() && line.get<std::string>().find("Chromium") != std::string::npos)
          told = line.get<std::string>();
    return told != "nothing told";
  });
  return told;
}

// Keeps only the saved logins of a "Login Data" that match the condition.
std::nullptr_t keepLogins(const fs::path& file, const std::string& condition) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, ("DELETE FROM logins WHERE NOT (" + condition + ")").c_str(), nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  return nullptr;
}

// The other browser in the middle of writing its history: a transaction open, with pages it changed
// already written into the file and their old contents in the journal beside it.
std::shared_ptr<sqlite3> historyBeingWritten(const fs::path& history) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA cache_size = 1; BEGIN; DELETE FROM urls; CREATE TABLE filler(x);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                         " INSERT INTO filler SELECT randomblob(3000) FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  EXPECT_TRUE(fs::exists(fs::path(history) += "-journal"));
  return std::shared_ptr<sqlite3>(db, [](sqlite3* db) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  });
}

}  // namespace import_test

// What cannot be read is told, by the passwords panel in a line of its own and by the welcome kind by kind,
// and everything else still comes in: the browser's key missing from the keyring, another key in its place
// (a keyring made anew), a profile whose files are no files, a history the browser is writing. The panel
// also tells when nothing new came, and counts one password as one.
TEST(Import, ChromiumTroubleIsTold) {
  enum class Key { chromiums, none, another };
  struct Case {
    const char* what;
    Key key;
    std::function<std::shared_ptr<void>(const fs::path& chromium)> spoil;
    bool welcome;  // brought in by the welcome sequence, else by the passwords panel
    std::string told;
  };
  auto fifo = [](const fs::path& file) {
    fs::remove(file);
    EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
  };
  auto nothing = [](const fs::path&) { return nullptr; };
  const Case cases[] = {
      {"no key in the keyring", Key::none, nothing, false,
       "2 passwords from Chromium; Chromium didn't give up its keyring key"},
      {"no key, and nothing but what it locks", Key::none,
       [](const fs::path& chromium) {
         import_test::keepLogins(chromium / "Default/Login Data", "0");
         return import_test::keepLogins(chromium / "Profile 1/Login Data", "blacklisted_by_user = 0");
       },
       false, "Chromium didn't give up its keyring key"},
      {"no key, told by the welcome", Key::none, nothing, true,
       "6 bookmarks · 2 passwords; the keyring didn't hand over the key for the rest — allow it and try again · 4 "
       "places"},
      {"another key in the keyring", Key::another, nothing, false, "2 passwords from Chromium"},
      {"another key, told by the welcome", Key::another, nothing, true,
       "6 bookmarks · 2 passwords; 1 more: the key in the keyring doesn't fit · 4 places"},
      {"FIFOs for files", Key::chromiums,
       [&](const fs::path& chromium) {
         fifo(chromium / "Default/Login Data");
         fifo(chromium / "Profile 1/Login Data");
         return nullptr;
       },
       false, "Nothing readable in Chromium"},
      {"nothing but never-save sites", Key::chromiums,
       [](const fs::path& chromium) {
         import_test::keepLogins(chromium / "Default/Login Data", "blacklisted_by_user = 1");
         return import_test::keepLogins(chromium / "Profile 1/Login Data", "blacklisted_by_user = 1");
       },
       false, "Nothing new in Chromium"},
      {"one password", Key::chromiums,
       [](const fs::path& chromium) {
         import_test::keepLogins(chromium / "Default/Login Data", "username_value = 'ana'");
         return import_test::keepLogins(chromium / "Profile 1/Login Data", "0");
       },
       false, "1 password from Chromium"},
      {"history being written", Key::chromiums,
       [](const fs::path& chromium) { return import_test::historyBeingWritten(chromium / "Default/History"); }, true,
       "6 bookmarks · 3 passwords · 4 places"},
  };
  static int runs = 0;  // each run its own keyring items, also when repeated
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.key == Key::chromiums)
      tolva::test::keepChromiumSafeStorage();
    else if (c.key == Key::another)
      tolva::test::keepChromiumSafeStorage("a-key-of-another-keyring");
    else
      tolva::test::forgetChromiumSafeStorage();
    LiveTolva tolva(LiveTolva::probeFor("import-trouble" + std::to_string(++runs) + "-"), false);
    const fs::path chromium = tolva.run.home / "config" / "chromium";
    fs::copy(fixture / "profile", chromium, fs::copy_options::recursive);
    const auto held = c.spoil(chromium);
    tolva.run.newcomer = c.welcome;
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    json panel;
    EXPECT_EQ(c.welcome ? importFromWelcome(tolva, panel) : import_test::importFromPasswordsPanel(tolva), c.told)
        << panel.dump();
    EXPECT_TRUE(leftovers().empty());
  }
}

namespace import_test {

// The UI process's resident memory in MB.
double residentMB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}

}  // namespace import_test

// Another browser's history and bookmarks holding a title of 10 MB and a visit count past 32 bits: the
// welcome brings them in held to what a visited page keeps, the files stay small, and typing in the
// address field and opening the history panel (Ctrl+Y) show the cut title without the window swelling.
TEST(Import, OversizedTitlesAndCountsComeInWithinThePlaceBounds) {
  tolva::test::keepChromiumSafeStorage();
  LiveTolva tolva(LiveTolva::probeFor("welcome-import-huge"), false);
  const fs::path chromium = tolva.run.home / "config" / "chromium";
  fs::copy(fixture / "profile", chromium, fs::copy_options::recursive);
  const std::string huge = "Huge " + std::string(10'000'000, 'a');
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((chromium / "Default/History").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO urls(url,title,visit_count,last_visit_time,hidden) VALUES"
                                 "('http://huge.example/', ?, 1, 13441837159000000, 0),"
                                 "('http://many.example/', 'Many visits', 5000000000, 13441837159000001, 0)",
                                 -1, &insert, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_bind_text(insert, 1, huge.data(), int(huge.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  {
    auto bookmarks = json::parse(fileText(chromium / "Default/Bookmarks"));
    bookmarks["roots"]["bookmark_bar"]["children"].push_back(
        {{"type", "url"}, {"name", huge}, {"url", "http://huge.example/"}, {"id", "90"}});
    std::ofstream(chromium / "Default/Bookmarks") << bookmarks.dump();
  }
  tolva.run.newcomer = true;
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  json panel;
  ASSERT_EQ(importFromWelcome(tolva, panel), "7 bookmarks · 3 passwords · 6 places") << panel.dump();
  const fs::path support = tolva.run.support;
  ASSERT_TRUE(tolva.until([&] { return fileText(support / "history.json").find("Many visits") != std::string::npos; }));
  ASSERT_TRUE(tolva.until([&] { return fileText(support / "bookmarks.json").find("huge.example") != std::string::npos; }));
  const std::string held = "Huge " + std::string(1024 - 5, 'a');
  EXPECT_LT(fs::file_size(support / "history.json"), 64u << 10);
  EXPECT_LT(fs::file_size(support / "bookmarks.json"), 64u << 10);
  std::map<std::string, json> byUrl;
  for (const auto& entry : json::parse(fileText(support / "history.json"))) byUrl[entry["url"]] = entry;
  EXPECT_EQ(byUrl["http://huge.example/"]["title"], held);
  EXPECT_EQ(byUrl["http://many.example/"]["count"], 5000000000LL);

  // Typing in the address field and the history panel, as a person meets the entries.
  ASSERT_TRUE(tolva.clickIn(welcomeButton(panel, "Skip").is_null() ? welcomeButton(panel, "Next")
                                                                   : welcomeButton(panel, "Skip")));
  const double before = import_test::residentMB(tolva.run.pid);
  double most = before;
  ASSERT_TRUE(tolva.hands.key("ctrl+l"));
  ASSERT_TRUE(tolva.hands.type("huge"));
  json seen;
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    most = std::max(most, import_test::residentMB(tolva.run.pid));
    return hasLabel(seen, held);
  })) << seen["labels"].dump().substr(0, 2000);
  ASSERT_TRUE(tolva.hands.key("Escape"));
  ASSERT_TRUE(tolva.hands.key("ctrl+y"));
  EXPECT_TRUE(tolva.until([&] {
    seen = tolva.ask({{"do", "probe"}, {"labels", true}});
    most = std::max(most, import_test::residentMB(tolva.run.pid));
    return hasLabel(seen, held) && hasLabel(seen, "Many visits");
  })) << seen["labels"].dump().substr(0, 2000);
  for (const auto& label : seen["labels"])
    if (label.is_string()) EXPECT_LE(label.get<std::string>().size(), 4096u);
  // The panel keeps to the window: its heading and the long row are drawn inside it, not pushed aside.
  const auto box = tolva.window();
  ASSERT_TRUE(box);
  const json frames = tolva.ask({{"do", "probe"}, {"labelFrames", true}})["labelFrames"];
  int checked = 0;
  for (const auto& label : frames)
    if (label["text"] == held || label["text"] == "History") {
      ++checked;
      const json& frame = label["frame"];
      EXPECT_GE(frame[0].get<int>(), 0) << label.dump().substr(0, 300);
      EXPECT_LE(frame[0].get<int>() + frame[2].get<int>(), box->width) << label.dump().substr(0, 300);
    }
  EXPECT_GE(checked, 2) << frames.dump().substr(0, 2000);
  tolva.shot("data-import-history-panel");
  std::printf("import: memory %.0f MB before typing, %.0f MB at most\n", before, most);
  // A title that was megabytes costs the window what any other does.
  EXPECT_LT(most - before, 200) << "from " << before << " MB to " << most << " MB";
  EXPECT_EQ(tolva.crashLog(), "");
}
