// Request listeners on the real program: a page followed by a real click is watched by an extension's
// worker, and each listener gets the request's or the response's headers when it asked for them, and
// only then.
#include <gtest/gtest.h>

#include <filesystem>

#include "LiveExtensionPage.h"
#include "LiveTabs.h"
#include "LiveTolva.h"
#include "TestServer.h"
#include "TolvaPaths.h"

namespace extension_request_headers_test {

using nlohmann::json;
using tolva::test::LiveExtensionPage;
using tolva::test::LiveTabs;
using tolva::test::LiveTolva;
using tolva::test::TestServer;

TEST(RequestHeadersLive, EachListenerGetsTheHeadersItAskedFor) {
  TestServer server;
  server.page("/start",
              "<!doctype html><title>Start</title><body style='margin:0'>"
              "<a href='/target' style='display:block;height:100vh'>next</a>");
  server.handle("/target", [](const TestServer::Request&) {
    TestServer::Reply reply;
    reply.body = "<!doctype html><title>Target</title>";
    reply.headers = {{"X-Watch", "yes"}};
    return reply;
  });
  LiveTolva tolva(LiveTolva::probeFor("request-headers"));
  LiveExtensionPage page(tolva);
  ASSERT_TRUE(page.open(std::filesystem::path(TOLVA_TEST_FIXTURES) / "extensions" / "header-watch", "/page.html",
                        "Header Watch"));
  const std::string tab = LiveTabs::first(tolva);
  ASSERT_TRUE(LiveTabs::load(tolva, tab, server.url("/start"), "Start"));
  tolva.ask({{"do", "select"}, {"id", tab}});
  ASSERT_TRUE(tolva.clickPage());

  json heard;
  EXPECT_TRUE(tolva.until([&] {
    heard = page.await("chrome.runtime.sendMessage('heard')")["value"];
    return heard.is_object() && heard.contains("onCompleted");
  })) << heard.dump();
  struct Case {
    const char* event;
    bool request, response;
  } cases[] = {
      {"onBeforeSendHeaders", true, false},  // asked for the request's
      {"onSendHeaders", false, false},       // asked for nothing
      {"onHeadersReceived", false, true},    // asked for the response's
      {"onResponseStarted", false, false},
      {"onCompleted", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(heard[c.event], (json{{"request", c.request}, {"response", c.response}})) << c.event;
  }
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace extension_request_headers_test
