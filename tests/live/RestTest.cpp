#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "LiveTolva.h"
#include "TestLoop.h"
#include "TestServer.h"

using nlohmann::json;
using tolva::test::LiveTolva;
using tolva::test::TestLoop;
using tolva::test::TestServer;

// Once a page has loaded and nothing moves, the window draws nothing: no frame clock left running by the
// strip or the sidebar, so the program costs no processor time at rest. Every report paints once itself,
// so two reports a second apart see that one frame, where a running clock would have drawn dozens.
TEST(Rest, TheWindowDrawsNothingOnceThePageHasLoaded) {
  for (bool sidebar : {false, true}) {
    SCOPED_TRACE(sidebar ? "sidebar" : "strip");
    TestServer server;
    server.page("/still", "<!doctype html><title>Still</title><p>Nothing moves here.</p>");
    LiveTolva tolva(LiveTolva::probeFor(sidebar ? "rest-side" : "rest-strip"), false);
    std::filesystem::create_directories(tolva.run.support);
    std::ofstream(tolva.run.support / "session.json")
        << json{{"tabs", json::array({json{{"url", server.url("/still")}, {"title", "Still"}}})}, {"active", 0}}.dump();
    std::filesystem::create_directories(tolva.run.home / "config" / "Tolva");
    std::ofstream(tolva.run.settingsFile()) << json{{"bench", true}, {"sidebar", sidebar}}.dump();
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    ASSERT_TRUE(tolva.until([&] {
      json tabs = tolva.ask({{"do", "tabs"}})["tabs"];
      return tabs.size() == 1 && !tabs[0].value("loading", true) && tabs[0].value("title", "") == "Still";
    }));
    auto frames = [&] { return tolva.ask({{"do", "probe"}}, 30).value("frames", -1LL); };
    ASSERT_GE(frames(), 0);
    long long drawn = 0;
    // Whatever the start still animates settles; from then on only the reports draw.
    EXPECT_TRUE(tolva.until([&] {
      const long long before = frames();
      TestLoop::spin(1.0);
      drawn = frames() - before;
      return drawn <= 2;
    }, 30)) << drawn << " frames in a second at rest";
  }
}

// On a software rasterizer (the test display's GL is Mesa's llvmpipe) the window draws with cairo, which
// redraws only what changed, unless the person named a renderer.
TEST(Rest, ASoftwareRasterizerDrawsTheWindowWithCairoUnlessARendererIsNamed) {
  for (const char* named : {"", "gl"}) {
    SCOPED_TRACE(std::string("GSK_RENDERER=") + named);
    LiveTolva tolva(LiveTolva::probeFor(*named ? "renderer-named" : "renderer-chosen"), false);
    tolva.run.environment.push_back({"GSK_RENDERER", named});
    tolva.start();
    ASSERT_TRUE(tolva.ready());
    json probe;
    ASSERT_TRUE(tolva.until([&] {
      probe = tolva.ask({{"do", "probe"}}, 30);
      return probe.contains("renderer");
    })) << probe.dump();
    EXPECT_EQ(probe["renderer"], *named ? "GskGLRenderer" : "GskCairoRenderer");
  }
}
