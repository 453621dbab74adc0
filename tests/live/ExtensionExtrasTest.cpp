// An extension's calls on tabs by position, search, and the machine's facts, on the real program: a
// fixture extension installed from a folder calls chrome.search, chrome.tabs and chrome.system from its
// page through the shim, against pages and a search engine on a local server.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "LiveExtensionPage.h"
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

namespace extension_extras_test {

namespace fs = std::filesystem;

void writeExtension(const fs::path& folder) {
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Extras Check"},
                                           {"version", "1.0"},
                                           {"permissions", json::array({"tabs"})},
                                           {"background", {{"service_worker", "worker.js"}}}}
                                          .dump());
  writeFile(folder / "worker.js", "chrome.runtime.onInstalled.addListener(() => {});\n");
  writeFile(folder / "page.html", "<!doctype html><html><head><title>Extras Page</title></head><body>page</body></html>");
}

// Each case a program and folders of its own, named after the case.
std::string probe() {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  name = name.substr(0, 8);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return LiveTolva::probeFor("extras-" + name);
}

struct ExtrasLive : ::testing::Test {
  tolva::test::TempDir work;
  TestServer server;
  LiveTolva tolva{probe(), false};
  tolva::test::LiveExtensionPage extension{tolva};

  void SetUp() override {
    server.handle("/find", [](const TestServer::Request&) {
      return TestServer::Reply{200, "text/html; charset=utf-8", "<!doctype html><title>Found</title><p>results"};
    });
    for (const char* name : {"one", "two"})
      server.page(std::string("/") + name, std::string("<!doctype html><title>Page ") + name + "</title><p>" + name);
    // The person's search engine is a template of their own, on the local server.
    json settings = {{"bench", true}, {"search.engine", "custom"}, {"search.custom", server.url("/find") + "?q=%s"}};
    std::ofstream(tolva.run.settingsFile()) << settings.dump();
    tolva.start();
  }

  // Installs the fixture and opens its page in a tab; false when either did not happen.
  bool install() {
    writeExtension(work / "extras");
    return extension.open(work / "extras", "page.html", "Extras Page");
  }
  json await(const std::string& promise) { return extension.await(promise); }

  // The tab showing an address, or null.
  json tabAt(const std::string& url) {
    for (const auto& tab : LiveTabs::list(tolva))
      if (tab["url"] == url) return tab;
    return nullptr;
  }
};

TEST_F(ExtrasLive, ASearchQueryOpensTheSearchEnginesPageAndNeverTheTextAsAnAddress) {
  ASSERT_TRUE(install());
  const std::string find = server.url("/find") + "?q=";
  const std::size_t before = LiveTabs::list(tolva).size();

  EXPECT_EQ(await("chrome.search.query({text: 'red fox', disposition: 'NEW_TAB'})"), json({{"value", nullptr}}));
  json found;
  ASSERT_TRUE(tolva.until([&] { return (found = tabAt(find + "red%20fox")).is_object() && found["title"] == "Found"; }))
      << LiveTabs::list(tolva).dump();
  EXPECT_EQ(found["active"], true);
  EXPECT_EQ(LiveTabs::list(tolva).size(), before + 1);

  // A text that reads as a script, file or data address is searched for like any other text; with no
  // disposition the search takes the current tab's place.
  const std::string script = "javascript:document.title='owned'";
  EXPECT_EQ(await("chrome.search.query({text: \"" + script + "\"})"), json({{"value", nullptr}}));
  const std::string encoded = find + "javascript%3Adocument.title%3D%27owned%27";
  ASSERT_TRUE(tolva.until([&] { return (found = tabAt(encoded)).is_object() && found["title"] == "Found"; }))
      << LiveTabs::list(tolva).dump();
  EXPECT_EQ(LiveTabs::list(tolva).size(), before + 1);
  EXPECT_EQ(await("chrome.search.query({text: 'file:///etc/passwd', disposition: 'NEW_WINDOW'})"), json({{"value", nullptr}}));
  ASSERT_TRUE(tolva.until([&] { return tabAt(find + "file%3A%2F%2F%2Fetc%2Fpasswd").is_object(); }))
      << LiveTabs::list(tolva).dump();
  for (const auto& tab : LiveTabs::list(tolva)) {
    const std::string url = tab["url"];
    EXPECT_FALSE(url.starts_with("javascript:") || url.starts_with("file:") || url.starts_with("data:")) << url;
    EXPECT_NE(tab["title"], "owned");
  }
  // Nothing to search for opens nothing.
  const std::size_t now = LiveTabs::list(tolva).size();
  EXPECT_EQ(await("chrome.search.query({text: '   ', disposition: 'NEW_TAB'})"), json({{"value", nullptr}}));
  EXPECT_EQ(LiveTabs::list(tolva).size(), now);
}

TEST_F(ExtrasLive, TheMachinesProcessorMemoryScreensAndSessionAreAnswered) {
  ASSERT_TRUE(install());
  const json cpu = await("chrome.system.cpu.getInfo()");
  ASSERT_TRUE(cpu["value"].is_object()) << cpu.dump();
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(cpu["value"]["numOfProcessors"], sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_EQ(cpu["value"]["archName"], names.machine);
  EXPECT_TRUE(cpu["value"]["modelName"].is_string());
  EXPECT_EQ(cpu["value"]["processors"], json::array());

  const json memory = await("new Promise((done) => chrome.system.memory.getInfo(done))");
  ASSERT_TRUE(memory["value"].is_object()) << memory.dump();
  const double capacity = memory["value"]["capacity"].get<double>();
  const double physical = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  EXPECT_NEAR(capacity, physical, physical * 0.01);
  EXPECT_GT(memory["value"]["availableCapacity"].get<double>(), 0);
  EXPECT_LE(memory["value"]["availableCapacity"].get<double>(), capacity);

  EXPECT_EQ(await("chrome.system.storage.getInfo()"), json({{"value", json::array()}}));
  const json screens = await("chrome.system.display.getInfo()");
  ASSERT_TRUE(screens["value"].is_array() && !screens["value"].empty()) << screens.dump();
  EXPECT_EQ(screens["value"][0]["id"], "0");
  EXPECT_EQ(screens["value"][0]["isPrimary"], true);
  EXPECT_GT(screens["value"][0]["bounds"]["width"].get<double>(), 0);
  EXPECT_EQ(screens["value"][0]["dpiX"], 96.0);

  // The session is asked without blocking and answers; a display without a desktop session tells nothing.
  const json idle = await("chrome.idle.queryState(60)");
  ASSERT_TRUE(idle["value"].is_string()) << idle.dump();
  const std::string state = idle["value"];
  EXPECT_TRUE(state == "active" || state == "idle" || state == "locked" || state == "unknown") << state;
  EXPECT_EQ(await("chrome.power.requestKeepAwake('display')"), json({{"value", nullptr}}));
  EXPECT_EQ(await("chrome.power.releaseKeepAwake()"), json({{"value", nullptr}}));
}

TEST_F(ExtrasLive, TabsAreMovedDescribedDiscardedAndSelectedOnLocalPages) {
  ASSERT_TRUE(install());
  const std::string one = server.url("/one"), two = server.url("/two");
  // Tabs the extension opens itself: /one, then /two in front of it.
  const json first = await("chrome.tabs.create({url: '" + one + "', active: true})");
  ASSERT_TRUE(first["value"].is_object()) << first.dump();
  ASSERT_TRUE(tolva.until([&] { json tab = tabAt(one); return tab.is_object() && tab["title"] == "Page one" && tab["loading"] == false; }));
  const json second = await("chrome.tabs.create({url: '" + two + "', active: true})");
  ASSERT_TRUE(second["value"].is_object()) << second.dump();
  ASSERT_TRUE(tolva.until([&] { json tab = tabAt(two); return tab.is_object() && tab["title"] == "Page two" && tab["active"] == true; }));
  const int oneId = first["value"]["id"];

  // Moved to the front: the strip's first place.
  const json moved = await("chrome.tabs.move(" + std::to_string(oneId) + ", {index: 0})");
  EXPECT_FALSE(moved.contains("error")) << moved.dump();
  ASSERT_TRUE(tolva.until([&] { return LiveTabs::list(tolva)[0]["url"] == one; })) << LiveTabs::list(tolva).dump();

  // Described by position, as the shim asks when the engine's tab lacks its address.
  const json described = await("chrome.tabs.query({}).then((tabs) => new Promise((done) => "
                               "chrome.runtime.sendNativeMessage('tolva', {api: 'tabs.describe', args: [[0, tabs.length, -1]]}, done)))");
  ASSERT_TRUE(described["value"].is_object()) << described.dump();
  EXPECT_EQ(described["value"]["value"], json::parse(R"([{"url": ")" + one + R"(", "title": "Page one"}, null, null])"));

  // The background tab sleeps; the selected one never does.
  const json discarded = await("chrome.tabs.discard(" + std::to_string(oneId) + ")");
  EXPECT_FALSE(discarded.contains("error")) << discarded.dump();
  ASSERT_TRUE(tolva.until([&] { json tab = tabAt(one); return tab.is_object() && tab["asleep"] == true; }))
      << LiveTabs::list(tolva).dump();
  const int twoId = second["value"]["id"];
  await("chrome.tabs.discard(" + std::to_string(twoId) + ")");
  EXPECT_EQ(tabAt(two)["asleep"], false);

  // Selected by position: the sleeping tab comes back on screen.
  const json highlighted = await("chrome.tabs.highlight({tabs: 0})");
  EXPECT_FALSE(highlighted.contains("error")) << highlighted.dump();
  ASSERT_TRUE(tolva.until([&] { json tab = tabAt(one); return tab.is_object() && tab["active"] == true; }))
      << LiveTabs::list(tolva).dump();
  // A position past the tabs is refused.
  EXPECT_EQ(await("new Promise((done) => chrome.runtime.sendNativeMessage('tolva', {api: 'tabs.activate', args: [99]}, done))"),
            json({{"value", {{"error", "No tab there"}}}}));
}

}  // namespace extension_extras_test
