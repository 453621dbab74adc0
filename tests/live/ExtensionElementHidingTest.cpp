// Debian's uBlock Origin, unpacked as it is installed, on the real program: an element its lists hide by
// id (`###ad_banner`) is hidden on a local page, and the page's other content stays. Skipped where the
// package is not installed.
//
// The page is served from 127.0.0.2: EasyList itself turns generic hiding off on 127.0.0.1 and localhost
// (`@@://127.0.0.1$generichide`), so there `###ad_banner` is left alone in every browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

namespace fs = std::filesystem;

std::string displayOf(LiveTolva& tolva, const std::string& tab, const std::string& id) {
  json seen = tolva.ask({{"do", "eval"}, {"id", tab},
                         {"js", "(() => { const e = document.getElementById('" + id +
                                    "'); return e ? getComputedStyle(e).display : 'missing'; })()"}});
  return seen["value"].is_string() ? seen["value"].get<std::string>() : "";
}

}  // namespace

TEST(ExtensionElementHidingLive, DebiansUblockOriginHidesWhatItsListsHideOnALocalPage) {
  const fs::path ublock = "/usr/share/chromium/extensions/ublock-origin";
  if (!fs::exists(ublock / "manifest.json")) GTEST_SKIP() << "webext-ublock-origin-chromium is not installed";
  TestServer server("127.0.0.2");
  server.page("/ads.html",
              "<!doctype html><title>Adverts</title><body>"
              "<div id='ad_banner' style='height:90px;background:#c00'>Advert</div>"
              "<p id='story'>The story itself</p>");
  LiveTolva tolva(LiveTolva::probeFor("extension-hiding"));
  ASSERT_TRUE(tolva.ready());
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_FALSE(tab.empty());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  tolva.ask({{"do", "ext-folder"}, {"path", ublock.string()}});
  // It reloads itself once on its first start; its lists are read once the reloaded background runs.
  ASSERT_TRUE(tolva.until([&] {
    json list = tolva.ask({{"do", "extensions"}})["extensions"];
    if (!list.is_array() || list.size() != 1 || list[0]["loaded"] != true) return false;
    return list[0]["starts"] == 2 && list[0]["background"] == "running";
  }, 180)) << tolva.ask({{"do", "extensions"}}).dump();
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/ads.html"), "Adverts"));
  // Its lists may still be compiling when the page first comes: the page is loaded again until they are in.
  EXPECT_TRUE(tolva.until([&] {
    if (displayOf(tolva, tab, "ad_banner") == "none") return true;
    LiveTabs::load(tolva, tab, server.url("/ads.html?again"), "Adverts");
    return displayOf(tolva, tab, "ad_banner") == "none";
  }, 180)) << displayOf(tolva, tab, "ad_banner");
  EXPECT_EQ(displayOf(tolva, tab, "story"), "block");
  EXPECT_TRUE(tolva.run.alive());
}
