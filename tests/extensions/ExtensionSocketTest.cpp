// The WebSocket bridge against a local libsoup server: what an extension hears on its port, and what
// reaches the server.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include "TestLoop.h"
#include "core/ManualClock.h"
#include "extensions/ExtensionSocketConnection.h"
#include "extensions/NativeHostManifests.h"
#include "extensions/NativeMessagingService.h"
#include "extensions/engine/ExtensionNativePort.h"

namespace tolva {
namespace extension_socket_test {

using test::TestLoop;

// Connects an extension port to the messaging service under its socket application name and talks
// through it to a WebSocket server in the same process. Messages go in as JSON through
// fromExtension, replies collect in heard, and the end of the port sets disconnected. Network
// traffic needs the main loop, so tests wait with hear or runUntil before they look. One ready
// message arrives on connecting and another once an open is sent, so the third message is the
// first to report the socket itself.
const std::string kId = "abcdefghijklmnopabcdefghijklmnop";

// A WebSocket server on 127.0.0.1: it echoes text, answers "big" with 200 KiB of binary, answers
// "close" by closing with 4000 and a reason, and keeps what it saw of each client.
class SocketServer {
 public:
  SocketServer() {
    server_ = soup_server_new(nullptr, nullptr);
    // The null ends the list, as the C interface expects. Only /ws names a protocol, so a client
    // of /plain opens with an empty one.
    const char* protocols[] = {"chat", nullptr};
    soup_server_add_websocket_handler(server_, "/ws", nullptr, const_cast<char**>(protocols), accepted, this, nullptr);
    soup_server_add_websocket_handler(server_, "/plain", nullptr, nullptr, accepted, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system choose a free port, which is read back from the server's address
    // below.
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    EXPECT_EQ(error, nullptr);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    // The caller owns both the list and the addresses in it.
    g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);
  }
  ~SocketServer() {
    // The handlers hold a raw pointer to this object, so they are disconnected before the
    // reference is dropped, in case the connection lives on elsewhere.
    for (auto* socket : sockets_) {
      g_signal_handlers_disconnect_by_data(socket, this);
      g_object_unref(socket);
    }
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string url(const std::string& path = "/ws") const { return "ws://127.0.0.1:" + std::to_string(port_) + path; }

  std::string origin;
  std::string userAgent;
  std::vector<std::string> received;  // texts, and "binary:<size>"
  int closedWith = 0;                 // the code the client closed with
  bool closed = false;

 private:
  static void accepted(SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* socket,
                       gpointer data) {
    auto* self = static_cast<SocketServer*>(data);
    // The added reference keeps the connection alive after this callback returns; the destructor
    // releases it.
    self->sockets_.push_back(static_cast<SoupWebsocketConnection*>(g_object_ref(socket)));
    const char* origin = soup_websocket_connection_get_origin(socket);
    // A client may send no origin, and a std::string cannot be built from null. The agent below is
    // treated the same way.
    self->origin = origin ? origin : "";
    const char* agent = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "User-Agent");
    self->userAgent = agent ? agent : "";
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. It can
    // capture nothing, so the server comes in through data.
    g_signal_connect(socket, "message", G_CALLBACK(+[](SoupWebsocketConnection* socket, gint type, GBytes* bytes, gpointer data) {
                       auto* self = static_cast<SocketServer*>(data);
                       gsize size = 0;
                       const char* at = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                       // Binary is recorded by size and gets no reply, which matters when a test
                       // counts messages.
                       if (type != SOUP_WEBSOCKET_DATA_TEXT) {
                         self->received.push_back("binary:" + std::to_string(size));
                         return;
                       }
                       // Built from the pointer and the size, because the bytes need not end in a
                       // null.
                       std::string text(at, size);
                       self->received.push_back(text);
                       if (text == "big") {
                         std::string big(200 * 1024, '\0');
                         // The pattern repeats every 251 bytes, a length that does not line up
                         // with power-of-two chunks, so lost or shifted data would show.
                         for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 251);
                         soup_websocket_connection_send_binary(socket, big.data(), big.size());
                       } else if (text == "close") {
                         soup_websocket_connection_close(socket, 4000, "done here");
                       } else {
                         soup_websocket_connection_send_text(socket, text.c_str());
                       }
                     }),
                     self);
    g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer data) {
                       auto* self = static_cast<SocketServer*>(data);
                       self->closed = true;
                       self->closedWith = soup_websocket_connection_get_close_code(socket);
                     }),
                     self);
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::vector<SoupWebsocketConnection*> sockets_;
};

class SocketBridge : public ::testing::Test {
 protected:
  // No native host manifests are given: the application name alone leads the service to its socket
  // bridge.
  SocketBridge() : service(NativeHostManifests({}), clock) {
    port = std::make_shared<ExtensionNativePort>(
        kId, NativeMessagingService::socketApplication, [this](const nlohmann::json& m) { heard.push_back(m); },
        [this](const std::optional<std::string>&) { disconnected = true; });
    // connect answers nullopt when it accepts the port and an error otherwise.
    EXPECT_EQ(service.connect(port), std::nullopt);
  }
  // Waits for the extension to have heard `count` messages.
  bool hear(size_t count) { return TestLoop::runUntil([&] { return heard.size() >= count; }); }

  SocketServer server;
  ManualClock clock;
  NativeMessagingService service;
  std::shared_ptr<ExtensionNativePort> port;
  std::vector<nlohmann::json> heard;
  bool disconnected = false;
};

const nlohmann::json kReady = {{"ready", true}};

TEST_F(SocketBridge, OpensWithTheExtensionsOriginAndCarriesTextAndLargeBinary) {
  EXPECT_EQ(heard, std::vector<nlohmann::json>({kReady}));
  // The client offers chat and other, the server knows only chat, and so chat is the protocol
  // reported as opened.
  port->fromExtension({{"open", server.url()}, {"protocols", {"chat", "other"}}, {"userAgent", "Test Agent"}});
  ASSERT_TRUE(hear(3));
  EXPECT_EQ(heard[1], kReady);
  EXPECT_EQ(heard[2], nlohmann::json({{"opened", "chat"}}));
  EXPECT_EQ(server.origin, "chrome-extension://" + kId);
  EXPECT_EQ(server.userAgent, "Test Agent");

  port->fromExtension({{"send", "hello"}});
  // AAEC decodes to the three bytes 0, 1 and 2, which the server records as binary:3.
  port->fromExtension({{"sendBinary", "AAEC"}});
  // Text that does not decode is dropped: the server sees nothing of it and the port stays open.
  port->fromExtension({{"sendBinary", "not base64!"}});
  port->fromExtension({{"send", "big"}});
  // Two ready messages, opened, the echo of hello and the large binary make five.
  ASSERT_TRUE(hear(5));
  EXPECT_EQ(heard[3], nlohmann::json({{"text", "hello"}}));
  gsize size = 0;
  guchar* bytes = g_base64_decode(heard[4].value("binary", std::string()).c_str(), &size);
  EXPECT_EQ(size, 200u * 1024);
  // Byte 250 is the last of the first run and byte 251 starts again at 0, so these two check the
  // pattern where it wraps.
  EXPECT_EQ(bytes[250], 250);
  EXPECT_EQ(bytes[251], 0);
  g_free(bytes);
  EXPECT_EQ(server.received, std::vector<std::string>({"hello", "binary:3", "big"}));
  EXPECT_FALSE(disconnected);
}

TEST_F(SocketBridge, AServerCloseReachesTheExtensionWithCodeAndReasonThenThePortCloses) {
  port->fromExtension({{"open", server.url("/plain")}});
  ASSERT_TRUE(hear(3));
  EXPECT_EQ(heard[2], nlohmann::json({{"opened", ""}}));
  port->fromExtension({{"send", "close"}});
  // Once the port has ended, the last message heard must be the close, which shows that the
  // extension is told before it is cut off.
  ASSERT_TRUE(TestLoop::runUntil([&] { return disconnected; }));
  EXPECT_EQ(heard.back(), nlohmann::json({{"closed", 4000}, {"reason", "done here"}, {"clean", true}}));
  EXPECT_EQ(service.liveSockets(), 0u);
}

// Code 1001 is the standard's going away. The count stays at three because a port the extension
// has closed is sent nothing more.
TEST_F(SocketBridge, ThePortClosingClosesTheSocketAsGoingAway) {
  port->fromExtension({{"open", server.url()}});
  ASSERT_TRUE(hear(3));
  port->extensionClosed();
  ASSERT_TRUE(TestLoop::runUntil([&] { return server.closed; }));
  EXPECT_EQ(server.closedWith, 1001);
  EXPECT_EQ(heard.size(), 3u);
}

// Code 1000 and the range 3000 to 4999 pass unchanged. The values just outside, 2999 and 5000, as
// well as 1001 and a string, become 1000.
TEST_F(SocketBridge, TheExtensionsCloseIsCheckedBeforeItReachesTheSocket) {
  const struct {
    nlohmann::json close;
    int code;
  } cases[] = {{1000, 1000}, {3000, 3000}, {4999, 4999}, {1001, 1000}, {2999, 1000}, {5000, 1000}, {"x", 1000}};
  for (const auto& c : cases) EXPECT_EQ(ExtensionSocketConnection::closeCode(c.close), c.code) << c.close;
  // A control frame holds at most 125 bytes and the code takes two, which leaves 123 for the
  // reason.
  EXPECT_EQ(ExtensionSocketConnection::closeReason(std::string(200, 'r')).size(), 123u);
  // 61 two-byte letters: the 62nd would end at byte 124, so the reason stops after the 61st.
  std::string letters;
  for (int i = 0; i < 70; ++i) letters += "\u0436";
  EXPECT_EQ(ExtensionSocketConnection::closeReason(letters).size(), 122u);

  port->fromExtension({{"open", server.url()}});
  ASSERT_TRUE(hear(3));
  // The same rules on a live socket: the server must receive 1000 although the extension asked for
  // 1001.
  port->fromExtension({{"close", 1001}, {"reason", std::string(200, 'r')}});
  ASSERT_TRUE(TestLoop::runUntil([&] { return server.closed; }));
  EXPECT_EQ(server.closedWith, 1000);
}

// No main loop is run here; every answer has arrived by the time fromExtension returns.
TEST_F(SocketBridge, ABadAddressFailsAndClosesWithoutOpeningAnything) {
  const nlohmann::json failed = {{"failed", true}};
  const nlohmann::json closed = {{"closed", 1006}, {"reason", ""}, {"clean", false}};
  port->fromExtension({{"__varnelNative", "here?"}, {"open", "ws://ignored"}});
  // The probe is answered first and its open is ignored, so no ready or failed message follows it.
  EXPECT_EQ(heard.back(), nlohmann::json({{"__varnelNative", "here"}}));
  // Sending or closing before an open neither fails nor ends the port, since the open below is
  // still answered.
  port->fromExtension({{"send", "before open"}});
  port->fromExtension({{"close", 1000}});
  // An http address is not a WebSocket one, so the attempt fails before any connection is made.
  port->fromExtension({{"open", "http://127.0.0.1/"}});
  // The extension hears failed and then closed with 1006, the standard's code for an abnormal end,
  // marked as not clean.
  EXPECT_EQ(heard, std::vector<nlohmann::json>({kReady, {{"__varnelNative", "here"}}, kReady, failed, closed}));
  EXPECT_TRUE(disconnected);
  EXPECT_TRUE(server.received.empty());
}

}  // namespace extension_socket_test
}  // namespace tolva
