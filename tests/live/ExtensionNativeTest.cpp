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

// The test runs in a fixed order: the extension's page is opened first, because its id goes into
// the host manifest, and only then are native messages sent and the socket bridge tried.
TEST(ExtensionNativeLive, AnExtensionTalksToANativeHostAndAWebSocketServer) {
  // Declared before the program, the server and the temporary folder are destroyed after it, so
  // both last as long as the extension may use them.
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
  // This can only be written once the page is open, since `allowed_origins` holds the origin built
  // from `page.id`. The program is already running by then, so the call below also needs the
  // manifest to be found without a restart.
  writeFile(tolva.run.home / "config" / "chromium" / "NativeMessagingHosts" / "test.echo.json",
            json{{"name", "test.echo"}, {"type", "stdio"}, {"path", host.string()}, {"allowed_origins", {origin}}}.dump());

  // The expected reply holds the message itself, the calling extension's origin and the directory
  // of the host's executable.
  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.echo', {hi: 1})"),
            json({{"value", {{"echo", {{"hi", 1}}}, {"origin", origin}, {"folder", host.parent_path().string()}}}}));
  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.missing', 1)"),
            json({{"error", "Specified native messaging host not found."}}));
  // At most 1,048,576 bytes of JSON text go to a host; its replies may be longer.
  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.echo', 'x'.repeat(1048575))"),
            json({{"error", "Message too long for a native host"}}));
  // `{"pad":""}` takes 10 bytes, so 1048566 letters make exactly 1048576, the longest text
  // allowed. The string above has 1048575 letters and two quotes, 1048577 bytes, one too many.
  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.echo', {pad: 'x'.repeat(1048566)})"
                       "  .then((reply) => reply.echo.pad.length)"),
            json({{"value", 1048566}}));
  // Three times the outgoing limit is asked for, 3145728 bytes. The expected string is two
  // characters shorter, which leaves room for its JSON quotes.
  EXPECT_EQ(page.await("chrome.runtime.sendNativeMessage('test.echo', {do: 'sized', size: 3 * 1048576})"
                       "  .then((reply) => reply.length)"),
            json({{"value", 3 * 1048576 - 2}}));
  // The listeners are attached before the first message is posted, so no answer is missed. The
  // exchange goes open, `opened`, send, `text`, and the last one resolves with everything heard.
  // An early disconnect resolves with an object instead of an array.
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
  // An object here means the port closed before any text came, and the dump then shows what was
  // heard until that point.
  ASSERT_TRUE(talked.is_object() && talked["value"].is_array()) << talked.dump();
  // Only the last message is compared, as the `opened` answer and possibly others come before it.
  EXPECT_EQ(talked["value"].back(), json({{"text", "echo: hi"}})) << talked.dump();
  EXPECT_TRUE(tolva.run.alive());
}

// A worker's own WebSocket opens with the user agent the worker reads as navigator.userAgent: Chrome's.
TEST(ExtensionNativeLive, AWorkersWebSocketSendsTheUserAgentTheWorkerReads) {
  EchoSocketServer sockets;
  tolva::test::TempDir work;
  const fs::path folder = work / "agent";
  writeFile(folder / "manifest.json", json{{"manifest_version", 3},
                                           {"name", "Agent Friend"},
                                           {"version", "1.0"},
                                           {"background", {{"service_worker", "worker.js"}}}}
                                          .dump());
  // The server's address is written into the script, so the server has to exist before the
  // extension is loaded.
  writeFile(folder / "worker.js", "const socket = new WebSocket('" + sockets.url() + "');\n"
                                  "socket.onopen = () => socket.send(navigator.userAgent + ' | ' + navigator.vendor);\n");
  LiveTolva tolva(LiveTolva::probeFor("extension-agent"));
  ASSERT_TRUE(tolva.ready());
  tolva.ask({{"do", "ext-answer"}, {"answer", "yes"}});
  ASSERT_EQ(tolva.ask({{"do", "ext-folder"}, {"path", folder.string()}})["started"], true);
  // A message can arrive only after the socket's handshake, so the user agent header can be
  // checked from here on.
  ASSERT_TRUE(tolva.until([&] { return !sockets.heard().empty(); }));
  // Exactly one connection is expected, and the check also guards the index below.
  ASSERT_EQ(sockets.agents().size(), 1u);
  const std::string agent = sockets.agents()[0];
  EXPECT_NE(agent.find(" Chrome/140.0.0.0 Safari/537.36"), std::string::npos) << agent;
  // The header must equal the worker's own `navigator.userAgent` in full, while the check above
  // looks only for the Chrome part.
  EXPECT_EQ(sockets.heard()[0], agent + " | Google Inc.");
  EXPECT_TRUE(tolva.run.alive());
}

}  // namespace
