// An extension's background page talks to a native host of the tests and to a local WebSocket server
// through the engine, the way extensions use it: chrome.runtime.sendNativeMessage and connectNative.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <fstream>

#include "DecliningExtensionDelegate.h"
#include "EchoSocketServer.h"
#include "PageCall.h"
#include "TempDir.h"
#include "TestLoop.h"
#include "TolvaPaths.h"
#include "core/Clock.h"
#include "core/ManualClock.h"
#include "extensions/NativeHostManifests.h"
#include "extensions/NativeMessagingService.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionBridge.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContextsDelegate.h"
#include "extensions/engine/ExtensionEngine.h"

namespace tolva {
namespace native_join_test {

using test::EchoSocketServer;
using test::TestLoop;
namespace fs = std::filesystem;

// The id is also the host part of the extension's origin, which the manifest written by the
// fixture has to list.
const std::string kId = "nnnnaaaaooooiiiibbbbeeeeaaaabbbb";
const std::string kPlainId = "ppppllllaaaaiiiinnnnaaaabbbbcccc";

using DecliningDelegate = test::DecliningExtensionDelegate;

// The scripts use await and return, so body is the inside of an async function and not an
// expression.
nlohmann::json run(WebKitWebView* view, const std::string& body) { return test::callInPage(view, body); }

// Joins a real engine to a real messaging service that knows one host, test.echo, whose manifest
// allows kId alone. No test here moves the clock, so nothing that waits on it comes due.
class NativeJoined : public ::testing::Test {
 protected:
  NativeJoined() {
    // An output stream does not create missing folders, so this has to come first.
    fs::create_directories(root / "hosts");
    std::ofstream(root / "hosts" / "test.echo.json")
        << nlohmann::json({{"name", "test.echo"},
                           {"type", "stdio"},
                           {"path", (fs::path(TOLVA_BINARY_DIR) / "tests" / "tolva-test-native-host").string()},
                           {"allowed_origins", {"chrome-extension://" + kId + "/"}}})
               .dump();
    ExtensionEngine::Options options;
    options.storageFolder = root / "Extension Storage";
    engine.emplace(delegate, clock, std::move(options));
    service = std::make_unique<NativeMessagingService>(NativeHostManifests({root / "hosts"}), clock);
    engine->setNativeMessaging(service.get());
  }
  ~NativeJoined() override {
    // The engine was given a plain pointer to the service, so it has to go first. Left to
    // themselves, the members would be destroyed in reverse order of declaration, the service
    // before the engine.
    engine.reset();
    service.reset();
  }

  // Loads a fixture extension and returns its background page once that page's host reports
  // running. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value, so callers assert the view themselves.
  WebKitWebView* load(const char* folder, const std::string& id) {
    const auto loaded = engine->load(fs::path(TOLVA_TEST_FIXTURES) / "extensions" / folder, id);
    EXPECT_TRUE(loaded) << loaded.error().message;
    EXPECT_TRUE(TestLoop::runUntil([&] {
      auto* host = engine->background(id);
      return host && host->state() == ExtensionBackgroundHost::State::running;
    }));
    return engine->backgroundView(id);
  }

  // Declared first and so destroyed last, after the engine and the service that were given paths
  // inside it.
  test::TempDir root;
  ManualClock clock{1.8e9};
  DecliningDelegate delegate;
  std::optional<ExtensionEngine> engine;
  std::unique_ptr<NativeMessagingService> service;
};

TEST_F(NativeJoined, ABackgroundPageTalksToANativeHostOnceAndOverAPort) {
  WebKitWebView* view = load("native", kId);
  ASSERT_TRUE(view);
  const std::string folder = (fs::path(TOLVA_BINARY_DIR) / "tests").string();
  const std::string origin = "chrome-extension://" + kId + "/";
  EXPECT_EQ(run(view, "return await self.askHost('test.echo', {hi: 1});"),
            nlohmann::json({{"reply", {{"echo", {{"hi", 1}}}, {"origin", origin}, {"folder", folder}}}}));
  EXPECT_EQ(run(view, "return await self.askHost('test.missing', 1);"),
            nlohmann::json({{"error", "Specified native messaging host not found."}}));

  // Two messages bring three replies, because "two in one" makes the host answer with two frames.
  // The port stays reachable as self.lastPort for the disconnect below.
  const auto talked = run(view, "return await self.talk('test.echo', [{do: 'two in one'}, 'third'], 3);");
  EXPECT_EQ(talked["heard"], nlohmann::json({{{"part", 1}}, {{"part", 2}},
                                             {{"echo", "third"}, {"origin", origin}, {"folder", folder}}}))
      << talked;
  EXPECT_EQ(service->liveHosts(), 1u);
  // The page closing its port ends the host.
  run(view, "self.lastPort.disconnect(); return 1;");
  // The page's disconnect may reach the service after run() has returned, so the loop runs until
  // the count drops.
  EXPECT_TRUE(TestLoop::runUntil([&] { return service->liveHosts() == 0; }));

  EXPECT_EQ(run(view, "return await self.talk('test.echo', [{do: 'exit'}], 1);"),
            nlohmann::json({{"heard", nlohmann::json::array()}, {"disconnected", "Native host has exited."}}));
  EXPECT_EQ(run(view, "return await self.talk('test.missing', [], 1);"),
            nlohmann::json({{"heard", nlohmann::json::array()}, {"disconnected", "Specified native messaging host not found."}}));

  // The page going away ends its hosts too.
  run(view, "self.talk('test.echo', ['x'], 1); return 1;");
  // Without this wait, the check for zero after unload() could pass because the host had not
  // started yet.
  ASSERT_TRUE(TestLoop::runUntil([&] { return service->liveHosts() == 1; }));
  EXPECT_TRUE(engine->unload(kId));
  EXPECT_TRUE(TestLoop::runUntil([&] { return service->liveHosts() == 0; }));
}

TEST_F(NativeJoined, ABackgroundPageSpeaksWebSocketThroughTheBridge) {
  EchoSocketServer server;
  WebKitWebView* view = load("native", kId);
  ASSERT_TRUE(view);
  // Frames asked for before the socket opened are dropped: the page sends once it heard "opened".
  const auto talked = run(view, R"(
    return await new Promise((resolve) => {
      const heard = [];
      const port = self.lastPort = chrome.runtime.connectNative('tolva.socket');
      port.onMessage.addListener((message) => {
        heard.push(message);
        if ('opened' in message) port.postMessage({send: 'hi'});
        if ('text' in message) resolve({heard});
      });
      port.onDisconnect.addListener(() => resolve({heard, disconnected: true}));
      port.postMessage({open: ')" + server.url() + R"('});
    });)");
  EXPECT_EQ(talked["heard"], nlohmann::json({{{"ready", true}}, {{"ready", true}}, {{"opened", ""}}, {{"text", "echo: hi"}}}))
      << talked;
  // No manifest exists for "tolva.socket": the service handles the port itself as a socket, which
  // is why it appears in this count.
  EXPECT_EQ(service->liveSockets(), 1u);
  run(view, "self.lastPort.disconnect(); return 1;");
  EXPECT_TRUE(TestLoop::runUntil([&] { return service->liveSockets() == 0; }));
}

TEST_F(NativeJoined, OnlyAnExtensionThatAskedForNativeMessagingMayStartHosts) {
  WebKitWebView* view = load("no-native", kPlainId);
  ASSERT_TRUE(view);
  EXPECT_EQ(run(view, "return self.kinds();"),
            nlohmann::json({{"sendNativeMessage", "undefined"}, {"connectNative", "undefined"}}));
  // Asked for directly, past the page's own API, the browser still refuses.
  ExtensionSender sender;
  // The sender describes the extension's own main frame, so the request is well formed apart from
  // the permission.
  sender.extensionId = kPlainId;
  sender.frameId = "1";
  sender.url = "chrome-extension://" + kPlainId + "/worker.js";
  sender.mainFrame = true;
  for (const auto& [method, args] : {std::pair{"sendNativeMessage", nlohmann::json({"test.echo", 1})},
                                     std::pair{"connectNative", nlohmann::json({"test.echo", "0123456789abcdef0123"})}}) {
    std::optional<std::string> error;
    bool answered = false;
    engine->bridge().route({"runtime", method, args, sender}, {view, "1", "", "doc"},
                           [&](nlohmann::json, std::optional<std::string> e) {
                             answered = true;
                             error = e;
                           });
    // The refusal has to arrive within route(): no loop runs before this check, and the callback
    // writes to locals of this round.
    EXPECT_TRUE(answered) << method;
    // The exact sentence matters. The manifest does not allow kPlainId either, so a different
    // error would mean that the request got as far as the host lookup.
    EXPECT_EQ(error, std::string("Access to native messaging requires nativeMessaging permission.")) << method;
  }
  EXPECT_EQ(service->liveHosts(), 0u);
}

}  // namespace native_join_test
}  // namespace tolva
