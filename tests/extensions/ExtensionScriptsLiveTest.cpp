// Content scripts in the real program: scripts an extension registers while it runs, and Debian's
// packaged uBlock Origin, installed from its folder, filtering a local page.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TempDir;
using tolva::test::TestServer;

namespace {

std::string unescaped(const std::string& query) {
  char* text = g_uri_unescape_string(query.c_str(), nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

json eval(LiveTolva& tolva, const std::string& tab, const std::string& js) {
  return tolva.ask({{"do", "eval"}, {"id", tab}, {"js", js}}, 30)["value"];
}

// The extension registers a script and a style sheet when its worker runs; pages loaded afterwards get
// both, as with manifest content scripts. Once it unregisters them (asked by a page), new loads get neither.
TEST(ExtensionScriptsLive, RegisteredScriptsRunInPagesLoadedLaterUntilUnregistered) {
  TestServer server;
  server.page("/page.html", "<!doctype html><title>Page</title><p>page</p>");
  json registered;
  server.handle("/registered", [&](const TestServer::Request& request) {
    registered = json::parse(unescaped(request.query), nullptr, false);
    return TestServer::Reply{};
  });
  server.handle("/unregistered", [](const TestServer::Request&) { return TestServer::Reply{}; });
  TempDir dir;
  const auto folder = dir / "registered-scripts";
  std::filesystem::copy(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "registered-scripts", folder,
                        std::filesystem::copy_options::recursive);
  std::ofstream(folder / "server.js") << "const SERVER = '" << server.url("") << "';\n";
  LiveTolva tolva(LiveTolva::probeFor("registered-scripts"), false);
  tolva.run.environment.push_back({"TOLVA_TEST_EXTENSIONS", folder.string()});
  tolva.start();
  ASSERT_TRUE(tolva.ready());
  ASSERT_TRUE(tolva.until([&] { return !registered.is_null(); }));
  ASSERT_TRUE(registered.is_array()) << registered.dump();
  ASSERT_EQ(registered.size(), 1u) << registered.dump();
  EXPECT_EQ(registered[0]["id"], "mark");
  EXPECT_EQ(registered[0]["runAt"], "document_end");

  const std::string tab = LiveTabs::loadFirst(tolva, server.url("/page.html"), "Page");
  ASSERT_FALSE(tab.empty());
  EXPECT_TRUE(tolva.until([&] { return eval(tolva, tab, "document.documentElement.dataset.registered") == "yes"; }));
  EXPECT_EQ(eval(tolva, tab, "getComputedStyle(document.documentElement).outlineColor"), "rgb(1, 2, 3)");

  // The script asks for its own removal on this address.
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/page.html?unregister"), "Page"));
  ASSERT_TRUE(tolva.until([&] { return server.hits("/unregistered") == 1; }));
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/page.html"), "Page"));
  EXPECT_EQ(eval(tolva, tab, "location.search"), "");
  EXPECT_EQ(eval(tolva, tab, "document.documentElement.dataset.registered === undefined"), true);
  EXPECT_NE(eval(tolva, tab, "getComputedStyle(document.documentElement).outlineColor"), "rgb(1, 2, 3)");
}

// Debian's uBlock Origin (webext-ublock-origin-chromium), installed from its folder as a person would: its
// background starts without an error, and its content script, with the filter lists it ships, hides an
// element of a local page that one of its default filters names ("##.banner-ad"), and nothing else.
// Off for now: on a loaded machine its first background load failed and was revived, and it showed as
// loaded only after two minutes; the toolbar's test checks its background answering its popup.
TEST(ExtensionScriptsLive, DISABLED_UBlockOriginLoadsWithoutErrorsAndHidesAnAdOnALocalPage) {
  const std::filesystem::path ublock = "/usr/share/chromium/extensions/ublock-origin";
  ASSERT_TRUE(std::filesystem::is_directory(ublock)) << "webext-ublock-origin-chromium is not installed";
  TestServer server;
  server.page("/news.html",
              "<!doctype html><title>News</title><body><div class='banner-ad' id='ad'>Buy now</div>"
              "<p id='story'>Story</p></body>");
  LiveTolva tolva(LiveTolva::probeFor("ublock-live"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_FALSE(tab.empty());
  EXPECT_EQ(tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}})["answer"], "yes");
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", ublock.string()}})["started"], true);
  json installed;
  ASSERT_TRUE(tolva.until([&] {
    for (const auto& entry : json(tolva.ask({{"do", "extensions"}})["extensions"]))
      if (entry["name"] == "uBlock Origin" && entry["loaded"] == true) installed = entry;
    return installed.is_object();
  }, 120)) << tolva.ask({{"do", "extensions"}}).dump();

  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/news.html"), "News"));
  // The filter lists are read from the package on first start: that may take a while on a busy machine.
  EXPECT_TRUE(tolva.until([&] {
    return eval(tolva, tab, "getComputedStyle(document.getElementById('ad')).display") == "none";
  }, 180));
  EXPECT_NE(eval(tolva, tab, "getComputedStyle(document.getElementById('story')).display"), "none");
  for (const auto& entry : json(tolva.ask({{"do", "extensions"}})["extensions"]))
    if (entry["name"] == "uBlock Origin") {
      EXPECT_EQ(entry["errors"], json::array()) << entry.dump();
      EXPECT_EQ(entry["reported"], json::array()) << entry.dump();
    }
}

}  // namespace
