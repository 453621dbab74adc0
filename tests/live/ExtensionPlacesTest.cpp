// An extension's bookmarks and history calls on the real program: through the shim in its page, the
// browser's own stores answer and change, and what the extension bookmarks shows in the bookmarks bar.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::writeFile;

namespace extension_places_test {

namespace fs = std::filesystem;

void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Places Check"},
                                           {"version", "1.0"},
                                           {"permissions", json::array({"bookmarks", "history"})},
                                           {"background", {{"service_worker", "worker.js"}}}}
                                          .dump());
  writeFile(folder / "worker.js", "self.ready = true;\n");
  writeFile(folder / "page.html", "<!doctype html><html><head><title>Places Page</title></head><body>page</body></html>");
}

// The names on the bookmarks bar as drawn, in order.
std::vector<std::string> barTitles(LiveTolva& tolva) {
  const json seen = tolva.ask({{"do", "probe"}}, 30);
  std::vector<std::string> out;
  if (!seen.is_object() || !seen["bookmarkRows"].is_array()) return out;
  for (const auto& row : seen["bookmarkRows"])
    if (row["kind"] == "bar") {
      const std::string shown = row.value("text", "");
      out.push_back(shown.substr(0, shown.find('\n')));
    }
  return out;
}

// Each case a program and folders of its own: probe names are lower-case, and the program folds them.
std::string probe() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, 10);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return LiveTolva::probeFor("places-" + name);
}

struct ExtensionPlaces : ::testing::Test {
  tolva::test::TempDir work;
  TestServer server;
  LiveTolva tolva{probe(), false};
  std::string page;

  void SetUp() override {
    server.page("/Visited", "<!doctype html><title>Visited Lantern</title><p>visited");
    fs::create_directories(tolva.run.support);
    // The bar shows from the start.
    writeFile(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"),
              json{{"bench", true}, {"bookmarks.bar", true}}.dump());
    tolva.start();
  }

  // Installs the fixture from its folder and opens its page, which the install gave the shim.
  bool install() {
    writeExtension(work / "places");
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", (work / "places").string()}})["started"] != true) return false;
    std::string id;
    tolva.until([&] {
      json list = tolva.ask({{"do", "extensions"}}, 20)["extensions"];
      if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
      id = list[0]["id"];
      return true;
    });
    if (id.empty()) return false;
    json opened = tolva.ask({{"do", "ext-page"}, {"id", id}, {"path", "page.html"}});
    if (!opened["id"].is_string()) return false;
    page = opened["id"];
    return tolva.ask({{"do", "wait"}, {"id", page}, {"seconds", 30}})["title"] == "Places Page";
  }

  // Runs a chrome.* promise in the extension's page and waits for what it settled with.
  json settle(const std::string& promise) {
    tolva.ask({{"do", "eval"}, {"id", page},
               {"js", "window.__settled = undefined; (" + promise +
                          ").then((v) => { window.__settled = JSON.stringify({value: v === undefined ? null : v}); },"
                          " (e) => { window.__settled = JSON.stringify({error: String(e && e.message || e)}); }); 1"}});
    json found;
    tolva.until([&] {
      json seen = tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__settled || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }
};

TEST_F(ExtensionPlaces, ABookmarkAnExtensionCreatesShowsInTheBar) {
  ASSERT_TRUE(install());
  const std::string url = server.url("/Kept");
  const json made = settle("chrome.bookmarks.create({title: 'From Extension', url: " + json(url).dump() + "})");
  ASSERT_TRUE(made.contains("value")) << made.dump();
  EXPECT_EQ(made["value"]["parentId"], "1") << made.dump();
  EXPECT_EQ(made["value"]["url"], url) << made.dump();
  std::vector<std::string> titles;
  EXPECT_TRUE(tolva.until([&] { return (titles = barTitles(tolva)) == std::vector<std::string>{"From Extension"}; }, 20))
      << json(titles).dump();

  // The bar and the extension see one tree: a rename through the extension reaches the bar too.
  const json renamed = settle("chrome.bookmarks.update(" + made["value"]["id"].dump() + ", {title: 'Renamed'})");
  EXPECT_EQ(renamed["value"]["title"], "Renamed") << renamed.dump();
  EXPECT_TRUE(tolva.until([&] { return (titles = barTitles(tolva)) == std::vector<std::string>{"Renamed"}; }, 20))
      << json(titles).dump();
  const json tree = settle("chrome.bookmarks.getChildren('1')");
  ASSERT_TRUE(tree["value"].is_array() && tree["value"].size() == 1) << tree.dump();
  EXPECT_EQ(tree["value"][0]["id"], made["value"]["id"]);

  // A script address is refused, and nothing reaches the bar.
  const json refused = settle("chrome.bookmarks.create({title: 'Bad', url: 'javascript:alert(1)'})");
  EXPECT_EQ(refused, json({{"error", "Tolva keeps only web and file addresses as bookmarks"}}));
  EXPECT_EQ(barTitles(tolva), std::vector<std::string>{"Renamed"});
  EXPECT_TRUE(tolva.run.alive()) << tolva.crashLog();
}

TEST_F(ExtensionPlaces, HistorySearchFindsAVisitedLocalPageAndDeletingItForgetsIt) {
  ASSERT_TRUE(install());
  const std::string url = server.url("/Visited");
  ASSERT_FALSE(LiveTabs::loadFirst(tolva, url, "Visited Lantern").empty());
  json found;
  EXPECT_TRUE(tolva.until([&] {
    found = settle("chrome.history.search({text: 'lantern'})");
    return found["value"].is_array() && found["value"].size() == 1;
  }, 20)) << found.dump();
  ASSERT_TRUE(found["value"].is_array() && found["value"].size() == 1) << found.dump();
  EXPECT_EQ(found["value"][0]["url"], url);
  EXPECT_EQ(found["value"][0]["title"], "Visited Lantern");
  EXPECT_EQ(found["value"][0]["visitCount"], 1);

  EXPECT_EQ(settle("chrome.history.deleteUrl({url: " + json(url).dump() + "})"), json({{"value", nullptr}}));
  EXPECT_EQ(settle("chrome.history.search({text: 'lantern'})"), json({{"value", json::array()}}));
  EXPECT_EQ(settle("chrome.history.getVisits({url: " + json(url).dump() + "})"), json({{"value", json::array()}}));
}

}  // namespace extension_places_test
