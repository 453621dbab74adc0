#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTolva.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

namespace {

// The reading fill of the selected tab as the strip or sidebar last drew it; -1 when no tab shows one.
double drawnReading(LiveTolva& tolva) {
  double best = -1;
  for (const auto& item : json(tolva.ask({{"do", "probe"}}, 30)["list"]))
    if (item.contains("reading")) best = std::max(best, item["reading"].get<double>());
  return best;
}

}  // namespace

// The selected tab's pill (or sidebar row) fills from its leading edge as the page is read: scrolled to
// the end it is full, back at the top it is empty again.
TEST(ReadingProgress, TheSelectedTabFillsAsThePageIsRead) {
  for (bool sidebar : {false, true}) {
    SCOPED_TRACE(sidebar ? "sidebar" : "strip");
    TestServer server;
    server.page("/long", "<!doctype html><title>Long</title><div style='height:6000px'>long</div>");
    LiveTolva tolva(LiveTolva::probeFor(sidebar ? "reading-side" : "reading-strip"), false);
    std::filesystem::create_directories(tolva.run.support);
    std::ofstream(tolva.run.support / "session.json")
        << json{{"tabs", json::array({json{{"url", server.url("/long")}, {"title", "Long"}}})}, {"active", 0}}.dump();
    std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
    std::ofstream(tolva.run.home / "config" / "Tolva" / ("app.tolva.browser.test." + tolva.run.probe + ".json"))
        << json{{"bench", true}, {"sidebar", sidebar}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] { return tolva.window().has_value(); }, 30));
    std::string id;
    ASSERT_TRUE(tolva.until([&] {
      json tabs = tolva.ask({{"do", "tabs"}})["tabs"];
      if (tabs.size() != 1 || tabs[0].value("loading", true) || tabs[0].value("title", "") != "Long") return false;
      id = tabs[0].value("id", "");
      return true;
    }));
    EXPECT_TRUE(tolva.until([&] { return drawnReading(tolva) == 0; }, 10)) << drawnReading(tolva);

    tolva.ask({{"do", "eval"}, {"id", id}, {"js", "window.scrollTo(0, document.body.scrollHeight)"}});
    EXPECT_TRUE(tolva.until([&] { return drawnReading(tolva) == 1; }, 10)) << drawnReading(tolva);
    tolva.ask({{"do", "eval"}, {"id", id}, {"js", "window.scrollTo(0, 0)"}});
    EXPECT_TRUE(tolva.until([&] { return drawnReading(tolva) == 0; }, 10)) << drawnReading(tolva);
  }
}
