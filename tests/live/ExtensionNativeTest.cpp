// Native messaging and the WebSocket bridge in the real program: an extension loaded from a folder talks
// to a small native host of the tests, found through a manifest in the Chromium folder of the person's
// configuration, and to a local WebSocket server.
#include <gtest/gtest.h>

#include <filesystem>

#include "EchoSocketServer.h"
#include "LiveExtensionPage.h"
#include "LiveTolva.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TolvaPaths.h"

using nlohmann::json;
using tolva::test::EchoSocketServer;
using tolva::test::LiveExtensionPage;
using tolva::test::LiveTolva;
using tolva::test::writeFile;

namespace {

namespace fs = std::filesystem;

TEST(ExtensionNativeLive, AnExtensionTalksToANativeHostAndAWebSocketServer) {
  EchoSocketServer sockets;
  tolva::test::TempDir work;
  const fs::path folder = work / "native";
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Native Friend"},
                                           {"version", "1.0"},
                                           {"permissions", {"nativeMessaging"}}}
                                          .dump());
  writeFile(folder / "page.html", "<!doctype html><title>Native Page</title><p>native");

  LiveTolva tolva(LiveTolva::probeFor("extension-native"));
  LiveExtensionPage page(tolva);
  ASSERT_TRUE(page.open(folder, "page.html", "Native Page"));
  // The host's manifest, where Chromium keeps the person's own, naming this extension alone.
  const std::string origin = "chrome-extension://" + page.id + "/";
  const fs::path host = fs::path(TOLVA_BINARY_DIR) / "tests" / "tolva-test-native-host";
  writeFile(tolva.run.home / "config" / "chromium" / "NativeMessagingHosts" / "test.echo.json",
            json{{"name", "test.echo"}, {"type", "stdio"}, {"path", host.string()}, {"allowed_origins", {origin}}}.dump());

  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.echo', {hi: 1})"),
            json({{"value", {{"echo", {{"hi", 1}}}, {"origin", origin}, {"folder", host.parent_path().string()}}}}));
  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.missing', 1)"),
            json({{"error", "Specified native messaging host not found."}}));

  const json talked = page.await(
      "new Promise((resolve) => {"
      "  const heard = [];"
      "  const port = chrome.runtime.connectNative('tolva.socket');"
      "  port.onMessage.addListener((message) => {"
      "    heard.push(message);"
      "    if ('opened' in message) port.postMessage({send: 'hi'});"
      "    if ('text' in message) { port.disconnect(); resolve(heard); }"
      "  });"
      "  port.onDisconnect.addListener(() => resolve({heard, disconnected: true}));"
      "  port.postMessage({open: '" + sockets.url() + "'});"
      "})");
  ASSERT_TRUE(talked.is_object() && talked["value"].is_array()) << talked.dump();
  EXPECT_EQ(talked["value"].back(), json({{"text", "echo: hi"}})) << talked.dump();
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace
