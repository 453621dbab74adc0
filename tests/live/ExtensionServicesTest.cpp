// Desktop services an extension reaches through the shim, on the real program: its notification goes to
// the desktop's notification service (test runs record what was handed over), it reads its own record and
// the installed font families, and the language of a local page is recognised.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "ProgramProcesses.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace {

namespace fs = std::filesystem;

const char* kRussian =
    "Сегодня в нашем городе прошёл большой праздник. Люди гуляли по улицам, слушали музыку и пели песни. "
    "Вечером на площади был концерт, а потом все смотрели салют.";

// The content script asks for the language of the page it runs in and leaves the answer on the page.
void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json",
            json{{"manifest_version", 3},
                 {"name", "Service Check"},
                 {"version", "1.2"},
                 {"description", "Reaches desktop services"},
                 {"permissions", json::array({"notifications", "tts", "fontSettings", "management"})},
                 {"content_scripts", {{{"matches", json::array({"http://127.0.0.1/*"})}, {"js", json::array({"content.js"})}, {"run_at", "document_end"}}}}}
                .dump());
  writeFile(folder / "content.js", R"(
chrome.i18n.detectLanguage(document.body.innerText, (answer) => {
  document.documentElement.dataset.language = JSON.stringify(answer === undefined ? null : answer);
});
)");
  writeFile(folder / "page.html", "<!doctype html><html><head><title>Service Page</title></head><body>page</body></html>");
}

std::string probe() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, 8);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return LiveTolva::probeFor("services-" + name);
}

struct ServicesLive : ::testing::Test {
  tolva::test::TempDir work;
  LiveTolva tolva{probe()};
  std::string id;
  std::string page;

  bool install() {
    writeExtension(work / "services");
    if (!tolva.ready() || LiveTabs::first(tolva).empty()) return false;
    // Adding it asks once; the answer is yes.
    tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
    if (tolva.ask({{"do", "ext-folder"}, {"path", (work / "services").string()}})["started"] != true) return false;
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
    return tolva.ask({{"do", "wait"}, {"id", page}, {"seconds", 30}})["title"] == "Service Page";
  }

  // Runs `call` in the extension's page with a callback `done` that takes the answer, and waits for it:
  // {"value", "error"} as chrome.runtime.lastError left them.
  json inPage(const std::string& call) {
    tolva.ask({{"do", "eval"}, {"id", page},
               {"js", "window.__answer = undefined; { const done = (v) => { const e = chrome.runtime.lastError; "
                      "window.__answer = JSON.stringify({value: v === undefined ? null : v, error: e ? e.message : "
                      "null}); }; " + call + "; } 1"}});
    json found;
    tolva.until([&] {
      json seen = tolva.ask({{"do", "eval"}, {"id", page}, {"js", "window.__answer || ''"}});
      if (!seen["value"].is_string() || seen["value"] == "") return false;
      found = json::parse(seen["value"].get<std::string>(), nullptr, false);
      return true;
    });
    return found;
  }

  json posted() { return tolva.ask({{"do", "probe"}}, 30)["notificationsPosted"]; }
};

}  // namespace

TEST_F(ServicesLive, ANotificationReachesTheDesktopAndTheExtensionReadsItselfAndTheFonts) {
  ASSERT_TRUE(install());
  EXPECT_EQ(posted(), json::array());
  EXPECT_EQ(inPage("chrome.notifications.create('hello', {type: 'basic', iconUrl: 'x.png', title: 'Done', "
                   "message: 'The job finished'}, done)"),
            json({{"value", "hello"}, {"error", nullptr}}));
  EXPECT_EQ(posted(), json::array({{{"id", id + ".hello"}, {"title", "Done"}, {"subtitle", "Service Check"},
                                    {"body", "The job finished"}}}));
  EXPECT_EQ(inPage("chrome.notifications.clear('hello', done)"), json({{"value", true}, {"error", nullptr}}));
  EXPECT_EQ(posted(), json::array());

  const json self = inPage("chrome.management.getSelf(done)");
  EXPECT_TRUE(self["error"].is_null()) << self.dump();
  EXPECT_EQ(self["value"]["id"], id);
  EXPECT_EQ(self["value"]["name"], "Service Check");
  EXPECT_EQ(self["value"]["version"], "1.2");
  EXPECT_EQ(self["value"]["description"], "Reaches desktop services");
  EXPECT_EQ(self["value"]["installType"], "development");
  EXPECT_EQ(inPage("chrome.management.setEnabled('" + id + "', false, done)"),
            json({{"value", nullptr}, {"error", "Extensions are turned on and off in Settings \u203a Extensions"}}));

  const json fonts = inPage("chrome.fontSettings.getFontList(done)");
  ASSERT_TRUE(fonts["value"].is_array()) << fonts.dump();
  bool dejaVu = false;
  for (const auto& font : fonts["value"]) {
    EXPECT_EQ(font["fontId"], font["displayName"]) << font.dump();
    if (font["fontId"] == "DejaVu Sans") dejaVu = true;
  }
  // Installed on every machine these tests run on (GTK's own fonts).
  EXPECT_TRUE(dejaVu) << fonts.dump();

  // The speech service's client library is opened by the first question about speech, not at start.
  EXPECT_EQ(tolva::test::mappedFiles(tolva.run.pid).find("libspeechd"), std::string::npos);
  const json voices = inPage("chrome.tts.getVoices(done)");
  EXPECT_TRUE(voices["value"].is_array()) << voices.dump();
  EXPECT_NE(tolva::test::mappedFiles(tolva.run.pid).find("libspeechd"), std::string::npos);
  EXPECT_TRUE(tolva.run.alive());
}

TEST_F(ServicesLive, TheLanguageOfALocalPageIsRecognised) {
  tolva::test::TestServer server;
  server.page("/news", std::string("<!doctype html><title>Новости</title><p>") + kRussian);
  // The same text for the extension's page to fetch.
  server.handle("/news.txt", [](const tolva::test::TestServer::Request&) {
    tolva::test::TestServer::Reply reply;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = kRussian;
    reply.headers["Access-Control-Allow-Origin"] = "*";
    return reply;
  });
  ASSERT_TRUE(install());
  // The recogniser's library is opened by the first text judged, not at start.
  EXPECT_EQ(tolva::test::mappedFiles(tolva.run.pid).find("libcld2"), std::string::npos);
  // In the page itself, through its content script.
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/news"), "Новости"));
  json left;
  ASSERT_TRUE(tolva.until([&] {
    json seen = tolva.ask({{"do", "eval"}, {"id", tab}, {"js", "document.documentElement.dataset.language || ''"}});
    if (!seen["value"].is_string() || seen["value"] == "") return false;
    left = json::parse(seen["value"].get<std::string>(), nullptr, false);
    return true;
  }));
  ASSERT_TRUE(left["languages"].is_array() && !left["languages"].empty()) << left.dump();
  EXPECT_EQ(left["languages"][0]["language"], "ru") << left.dump();
  EXPECT_EQ(left["isReliable"], true) << left.dump();
  EXPECT_NE(tolva::test::mappedFiles(tolva.run.pid).find("libcld2"), std::string::npos);

  // From the extension's page, asking the browser with the page's text.
  const json answer = inPage("fetch('" + server.url("/news.txt") +
                             "').then((r) => r.text()).then((text) => chrome.runtime.sendNativeMessage('tolva', "
                             "{api: 'i18n.detectLanguage', args: [text]}, (r) => done(r)))");
  EXPECT_TRUE(answer["error"].is_null()) << answer.dump();
  EXPECT_EQ(answer["value"]["value"], left) << answer.dump();
}
