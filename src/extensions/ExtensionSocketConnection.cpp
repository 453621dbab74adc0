/*
 * Relays between an extension's port and a libsoup WebSocket. begin() subscribes to the port,
 * handle() turns JSON requests into socket actions, and open() starts an asynchronous handshake
 * that finishes in connected(), whose signal handlers post the server's messages back. Failure, a
 * close from the server and the port closing all lead to end(), where ended_ makes the finish
 * happen once and turns later callbacks into no-ops. Port signals and the pending handshake hold
 * weak pointers, while socket signals hold a raw one that the destructor must disconnect.
 */
#include "extensions/ExtensionSocketConnection.h"

#include <libsoup/soup.h>

#include "extensions/engine/ExtensionNativePort.h"

namespace tolva {

namespace {

std::string base64(const void* data, size_t size) {
  gchar* text = g_base64_encode(static_cast<const guchar*>(data), size);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Standard base64 only; none for anything else.
std::optional<std::string> unbase64(const std::string& text) {
  // GLib's decoder skips characters outside the alphabet, so they are refused here; otherwise
  // damaged text would decode to other bytes without notice.
  for (char c : text)
    if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=') return std::nullopt;
  if (text.size() % 4) return std::nullopt;
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<char*>(bytes), size);
  g_free(bytes);
  return out;
}

struct Opening {
  std::weak_ptr<ExtensionSocketConnection> connection;
  std::function<void(SoupWebsocketConnection*)> done;
};

}  // namespace

ExtensionSocketConnection::ExtensionSocketConnection(std::shared_ptr<ExtensionNativePort> port, SoupSession* session,
                                                     std::function<void()> onEnd)
    : port_(std::move(port)), session_(session), onEnd_(std::move(onEnd)) {
  g_object_ref(session_);
  origin_ = "chrome-extension://" + port_->extensionId();
}

ExtensionSocketConnection::~ExtensionSocketConnection() {
  for (auto& connection : connections_) connection.disconnect();
  if (cancellable_) {
    // The handshake callback still runs after cancelling; it finds the weak pointer expired and
    // touches nothing here.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (socket_) {
    // Socket signals carry a raw `this`, so they are disconnected before the close, which could
    // otherwise call into a half-destroyed object.
    g_signal_handlers_disconnect_by_data(socket_, this);
    if (soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    g_object_unref(socket_);
  }
  g_object_unref(session_);
}

// Not possible in the constructor: weak_from_this() is empty until a shared_ptr owns the object,
// and the port's messages would then be ignored.
void ExtensionSocketConnection::begin() {
  std::weak_ptr<ExtensionSocketConnection> weak = weak_from_this();
  connections_.push_back(port_->received().connect([weak](const nlohmann::json& message) {
    if (auto self = weak.lock()) self->handle(message);
  }));
  connections_.push_back(port_->closed().connect([weak] {
    if (auto self = weak.lock()) self->end(false);
  }));
  send({{"ready", true}});
}

// Works on integers only: 3001 stays 3001, while 1001, 3000.5 or a string become 1000.
int ExtensionSocketConnection::closeCode(const nlohmann::json& value) {
  if (!value.is_number_integer()) return SOUP_WEBSOCKET_CLOSE_NORMAL;
  const auto code = value.get<long long>();
  if (code == SOUP_WEBSOCKET_CLOSE_NORMAL || (code >= 3000 && code <= 4999)) return int(code);
  return SOUP_WEBSOCKET_CLOSE_NORMAL;
}

std::string ExtensionSocketConnection::closeReason(const std::string& reason) {
  std::string out = reason;
  // Invalid UTF-8 never reaches the wire: the valid front is kept.
  const gchar* end = nullptr;
  // With a length given, g_utf8_validate also stops at a NUL byte, so the reason ends there too.
  if (!g_utf8_validate(out.data(), gssize(out.size()), &end)) out.resize(size_t(end - out.data()));
  if (out.size() <= longestReason) return out;
  // Steps back over continuation bytes (10xxxxxx) to a character's first byte. With 122 ASCII
  // letters and a two-byte "é", 124 bytes in all, byte 123 is a continuation, so the cut moves to
  // 122 and the "é" goes.
  size_t cut = longestReason;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out;
}

void ExtensionSocketConnection::send(const nlohmann::json& message) {
  if (!port_->disconnected()) port_->post(message);
}

// Keys are tried in the order below, so an object with both "open" and "close" only opens.
void ExtensionSocketConnection::handle(const nlohmann::json& message) {
  if (!message.is_object() || ended_) return;
  auto self = shared_from_this();
  if (message.contains("__varnelNative")) {
    if (message["__varnelNative"] == "here?") send({{"__varnelNative", "here"}});
    return;
  }
  if (message.contains("open") && message["open"].is_string()) {
    // A repeated "open" is answered too, but started_ lets only the first go further.
    send({{"ready", true}});
    if (started_) return;
    std::vector<std::string> protocols;
    if (message.contains("protocols") && message["protocols"].is_array()) {
      bool strings = true;
      // One entry that is not a string drops the whole list, and the socket is then asked for with
      // no protocols.
      for (const auto& entry : message["protocols"]) strings = strings && entry.is_string();
      if (strings)
        for (const auto& entry : message["protocols"]) protocols.push_back(entry.get<std::string>());
    }
    std::optional<std::string> userAgent;
    if (message.contains("userAgent") && message["userAgent"].is_string())
      userAgent = message["userAgent"].get<std::string>();
    open(message["open"].get<std::string>(), protocols, userAgent);
    return;
  }
  const bool open = socket_ && soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN;
  if (message.contains("send") && message["send"].is_string()) {
    // Nothing is queued: text that arrives before the handshake is done or after closing began is
    // dropped.
    if (open) soup_websocket_connection_send_text(socket_, message["send"].get<std::string>().c_str());
    return;
  }
  if (message.contains("sendBinary") && message["sendBinary"].is_string()) {
    // Undecodable data does not return, so a "close" in the same object still counts.
    if (auto bytes = unbase64(message["sendBinary"].get<std::string>())) {
      if (open) soup_websocket_connection_send_binary(socket_, bytes->data(), bytes->size());
      return;
    }
  }
  if (message.contains("close")) {
    const int code = closeCode(message["close"]);
    const std::string reason =
        message.contains("reason") && message["reason"].is_string() ? closeReason(message["reason"].get<std::string>()) : "";
    // end() is not called here; the socket's "closed" signal does that once the close is through,
    // and the extension gets the final code from it.
    if (open) soup_websocket_connection_close(socket_, gushort(code), reason.empty() ? nullptr : reason.c_str());
  }
}

void ExtensionSocketConnection::open(const std::string& url, const std::vector<std::string>& protocols,
                                     const std::optional<std::string>& userAgent) {
  started_ = true;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  std::string scheme;
  if (uri && g_uri_get_scheme(uri)) {
    char* lower = g_ascii_strdown(g_uri_get_scheme(uri), -1);
    scheme = lower;
    g_free(lower);
  }
  if (uri) g_uri_unref(uri);
  if (scheme != "ws" && scheme != "wss") {
    fail();
    return;
  }
  // libsoup speaks the handshake over http(s) addresses.
  const std::string address = (scheme == "ws" ? "http" : "https") + url.substr(url.find(':'));
  SoupMessage* request = soup_message_new("GET", address.c_str());
  if (!request) {
    fail();
    return;
  }
  SoupMessageHeaders* headers = soup_message_get_request_headers(request);
  if (userAgent) soup_message_headers_replace(headers, "User-Agent", userAgent->c_str());
  std::vector<char*> list;
  for (const auto& protocol : protocols) list.push_back(const_cast<char*>(protocol.c_str()));
  // The array only borrows the protocols' characters, and libsoup finds its end by the null.
  list.push_back(nullptr);
  cancellable_ = g_cancellable_new();
  std::weak_ptr<ExtensionSocketConnection> weak = weak_from_this();
  // The weak pointer lets the connection go while the handshake is pending; a socket that arrives
  // after that has no owner, so its reference is dropped.
  auto* opening = new Opening{weak, [weak](SoupWebsocketConnection* socket) {
                                if (auto self = weak.lock()) self->connected(socket);
                                else if (socket) g_object_unref(socket);
                              }};
  soup_session_websocket_connect_async(
      session_, request, origin_.c_str(), protocols.empty() ? nullptr : list.data(), G_PRIORITY_DEFAULT, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Opening> opening(static_cast<Opening*>(data));
        SoupWebsocketConnection* socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        opening->done(socket);
      },
      opening);
  g_object_unref(request);
}

void ExtensionSocketConnection::connected(SoupWebsocketConnection* socket) {
  // A handshake can complete although end() has already run; the reference it hands over must
  // still be released.
  if (ended_) {
    if (socket) g_object_unref(socket);
    return;
  }
  if (!socket) {
    fail();
    return;
  }
  socket_ = socket;
  g_object_set(socket_, "max-incoming-payload-size", guint64(longestIncoming), nullptr);
  g_signal_connect(socket_, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
                     auto* self = static_cast<ExtensionSocketConnection*>(data);
                     if (self->ended_) return;
                     gsize size = 0;
                     const void* at = g_bytes_get_data(bytes, &size);
                     if (type == SOUP_WEBSOCKET_DATA_TEXT)
                       self->send({{"text", std::string(static_cast<const char*>(at), size)}});
                     else
                       self->send({{"binary", base64(at, size)}});
                   }),
                   this);
  g_signal_connect(socket_, "error", G_CALLBACK(+[](SoupWebsocketConnection*, GError*, gpointer data) {
                     auto* self = static_cast<ExtensionSocketConnection*>(data);
                     if (!self->ended_) self->fail();
                   }),
                   this);
  g_signal_connect(socket_, "closed", G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer data) {
                     auto* self = static_cast<ExtensionSocketConnection*>(data);
                     if (self->ended_) return;
                     // The onEnd callback run by end() may drop the last outside reference; this
                     // one keeps the object alive until the handler returns.
                     auto keep = self->shared_from_this();
                     const gushort code = soup_websocket_connection_get_close_code(socket);
                     const char* reason = soup_websocket_connection_get_close_data(socket);
                     gchar* valid = g_utf8_make_valid(reason ? reason : "", -1);
                     // A close without a status is reported as such; a socket gone without any close frame failed.
                     if (code == 0 && !reason) {
                       self->send({{"closed", 1005}, {"reason", ""}, {"clean", true}});
                     } else {
                       self->send({{"closed", int(code)}, {"reason", valid}, {"clean", true}});
                     }
                     g_free(valid);
                     self->end(true);
                   }),
                   this);
  const char* protocol = soup_websocket_connection_get_protocol(socket_);
  send({{"opened", protocol ? protocol : ""}});
}

// Both messages must go out before end(), which disconnects the port and so makes send() drop what
// follows. ended_ then keeps the socket's later "closed" signal from reporting a second close.
void ExtensionSocketConnection::fail() {
  auto keep = shared_from_this();
  send({{"failed", true}});
  send({{"closed", 1006}, {"reason", ""}, {"clean", false}});
  end(true);
}

void ExtensionSocketConnection::end(bool disconnect) {
  if (ended_) return;
  // Set before the steps below, since closing the socket or the port can call back into this
  // object.
  ended_ = true;
  auto keep = shared_from_this();
  if (cancellable_) g_cancellable_cancel(cancellable_);
  if (socket_ && soup_websocket_connection_get_state(socket_) == SOUP_WEBSOCKET_STATE_OPEN)
    soup_websocket_connection_close(socket_, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
  if (disconnect && !port_->disconnected()) port_->disconnect();
  if (auto onEnd = std::move(onEnd_)) onEnd();
}

}  // namespace tolva
