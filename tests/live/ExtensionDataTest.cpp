// An extension's downloads and browsing data on the real program: a download it starts through the shim
// takes the browser's one path onto disk and into the downloads list, under the id it was answered; and
// its removal of cookies clears what a local page set, while a removal for another site leaves it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;
using tolva::test::readFile;
using tolva::test::writeFile;

namespace extension_data_test {

namespace fs = std::filesystem;

std::string probe() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, 8);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return LiveTolva::probeFor("data-" + name);
}

struct ExtensionDataLive : ::testing::Test {
  tolva::test::TempDir work;
  TestServer server;
  LiveTolva tolva{probe()};
  std::string id;
  std::string page;

  // Installs the fixture (its page gets the shim from preparation) and opens its page in a tab.
  bool install() {
    const fs::path folder = work / "keeper";
    writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                             {"name", "Keeper"},
                                             {"version", "1.0"},
                                             {"permissions", json::array({"downloads", "browsingData"})}}
                                            .dump());
    writeFile(folder / "page.html", "<!doctype html><html><head><title>Keeper</title></head><body>keeper</body></html>");
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"] != true) return false;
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
    return tolva.ask({{"do", "wait"}, {"id", page}, {"seconds", 30}})["title"] == "Keeper";
  }

  // Calls a chrome.* member in the extension's page through the shim: {"value": …} or {"error": …}.
  json chrome(const std::string& member, const json& args) {
    std::string list = args.dump();
    list = list.substr(1, list.size() - 2);
    tolva.ask({{"do", "eval"},
               {"id", page},
               {"js", "window.__answer = undefined; chrome." + member + "(" + list +
                          ").then((v) => { window.__answer = JSON.stringify({value: v === undefined ? null : v}); },"
                          " (e) => { window.__answer = JSON.stringify({error: String(e && e.message || e)}); }); 1"}});
    json found = "no answer";
    tolva.until([&] {
      json seen = tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__answer || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }
};

TEST_F(ExtensionDataLive, ADownloadItStartsIsSavedAndListedUnderItsId) {
  server.handle("/report", [](const TestServer::Request&) {
    TestServer::Reply reply;
    reply.contentType = "application/octet-stream";
    reply.body = "report body\n";
    return reply;
  });
  ASSERT_TRUE(install());
  const json started = chrome("downloads.download", {{{"url", server.url("/report")}, {"filename", "folder/report.txt"}}});
  ASSERT_TRUE(started["value"].is_number_integer()) << started.dump();

  // Saved under the name's last part in the downloads folder, and kept in the downloads list.
  const fs::path file = tolva.run.support / "Downloads" / "report.txt";
  EXPECT_TRUE(tolva.until([&] {
    const json list = json::parse(readFile(tolva.run.support / "downloads.json"), nullptr, false);
    return list.is_array() && !list.empty() && list[0].value("path", "") == file.string();
  }, 30)) << readFile(tolva.run.support / "downloads.json");
  EXPECT_EQ(readFile(file), "report body\n");
  EXPECT_EQ(server.hits("/report"), 1);

  const json found = chrome("downloads.search", {json::object()});
  ASSERT_TRUE(found["value"].is_array() && found["value"].size() == 1) << found.dump();
  const json& item = found["value"][0];
  EXPECT_EQ(item["id"], started["value"]);
  EXPECT_EQ(item["filename"], file.string());
  EXPECT_EQ(item["exists"], true);
  EXPECT_EQ(item["state"], "complete");
  // Paused or cancelled downloads are not offered, and a name climbing out of the folder is refused.
  EXPECT_EQ(chrome("downloads.pause", {item["id"]}), json({{"error", "downloads.pause isn't available in Tolva yet"}}));
  EXPECT_EQ(chrome("downloads.download", {{{"url", server.url("/report")}, {"filename", "../report.txt"}}}),
            json({{"error", "Invalid filename"}}));
  EXPECT_EQ(server.hits("/report"), 1);
}

TEST_F(ExtensionDataLive, RemovingCookiesClearsWhatALocalPageSet) {
  server.page("/set", "<!doctype html><title>setting</title><script>document.cookie = 'crumb=1; max-age=3600; path=/';"
                      " document.title = 'Set';</script>");
  server.page("/show", "<!doctype html><title>reading</title><script>document.title = 'cookie:' + document.cookie;</script>");
  ASSERT_TRUE(install());
  const std::string site = LiveTabs::first(tolva);
  ASSERT_NE(site, page);
  ASSERT_TRUE(LiveTabs::load(tolva, site, server.url("/set"), "Set"));
  ASSERT_TRUE(LiveTabs::load(tolva, site, server.url("/show"), "cookie:crumb=1"));

  // Another site's removal leaves this one's cookie.
  EXPECT_EQ(chrome("browsingData.remove", {{{"origins", {"http://elsewhere.test"}}}, {{"cookies", true}}}),
            json({{"value", nullptr}}));
  EXPECT_TRUE(LiveTabs::load(tolva, site, server.url("/show"), "cookie:crumb=1"));

  EXPECT_EQ(chrome("browsingData.removeCookies", {{{"since", 0}}}), json({{"value", nullptr}}));
  EXPECT_TRUE(LiveTabs::load(tolva, site, server.url("/show"), "cookie:"))
      << tolva.ask({{"do", "eval"}, {"id", site}, {"js", "document.cookie"}}).dump();
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extension_data_test
