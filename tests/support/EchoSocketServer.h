/*
 * Runs a libsoup server whose /echo handler notes the user agent, holds on to the socket and
 * connects a message callback that records the text and sends it back. Both callbacks get this
 * object as their data and run from the main context, which is why the vectors need no lock.
 */
#pragma once
#include <libsoup/soup.h>

#include <string>
#include <vector>

namespace tolva::test {

// A WebSocket server on 127.0.0.1 that answers each text frame with "echo: " and the text and keeps the
// user agent each client opened with; it serves while the test's main loop runs.
class EchoSocketServer {
 public:
  EchoSocketServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_websocket_handler(
        server_, "/echo", nullptr, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* socket, gpointer data) {
          auto* self = static_cast<EchoSocketServer*>(data);
          // The reference keeps the connection open after this handler returns; the destructor
          // gives it back.
          self->sockets_.push_back(static_cast<SoupWebsocketConnection*>(g_object_ref(socket)));
          const char* agent =
              soup_message_headers_get_one(soup_server_message_get_request_headers(message), "User-Agent");
          // A missing header is kept as an empty string, so there is one entry for each handshake.
          self->agents_.push_back(agent ? agent : "");
          g_signal_connect(socket, "message", G_CALLBACK(+[](SoupWebsocketConnection* socket, gint, GBytes* bytes, gpointer data) {
                             gsize size = 0;
                             const char* at = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                             static_cast<EchoSocketServer*>(data)->heard_.emplace_back(at, size);
                             soup_websocket_connection_send_text(socket, ("echo: " + std::string(at, size)).c_str());
                           }),
                           self);
        },
        this, nullptr);
    // Port 0 lets the system pick a free port, so it has to be read back from the server's own URI
    // before url() can name it.
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);
  }
  ~EchoSocketServer() {
    for (auto* socket : sockets_) g_object_unref(socket);
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  // The handler holds a pointer to this object, so it must stay where it was built.
  EchoSocketServer(const EchoSocketServer&) = delete;
  EchoSocketServer& operator=(const EchoSocketServer&) = delete;

  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/echo"; }
  // The User-Agent of each opening handshake, and each text heard, in order.
  const std::vector<std::string>& agents() const { return agents_; }
  const std::vector<std::string>& heard() const { return heard_; }

 private:
  SoupServer* server_;
  int port_ = 0;
  std::vector<SoupWebsocketConnection*> sockets_;
  std::vector<std::string> agents_;
  std::vector<std::string> heard_;
};

}  // namespace tolva::test
