#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

typedef struct _SoupSession SoupSession;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;
typedef struct _GCancellable GCancellable;

namespace tolva {

class ExtensionNativePort;

// A WebSocket opened on an extension's behalf, spoken to over a port: the extension asks with small
// objects ({"open"}, {"send"}, {"sendBinary"}, {"close"}) and hears what happens ({"ready"}, {"opened"},
// {"text"}, {"binary"}, {"closed"}, {"failed"}). One connection serves one port and at most one socket;
// the socket carries the extension's origin. Close codes and reasons are checked before they reach it.
class ExtensionSocketConnection : public std::enable_shared_from_this<ExtensionSocketConnection> {
 public:
  // The largest message taken from a server (libsoup's own default refuses more than 128 KiB).
  static constexpr unsigned long long longestIncoming = 64ull * 1024 * 1024;
  static constexpr size_t longestReason = 123;  // bytes, as the protocol allows

  // `session` makes the sockets; `onEnd` runs once when the connection is over.
  ExtensionSocketConnection(std::shared_ptr<ExtensionNativePort> port, SoupSession* session,
                            std::function<void()> onEnd);
  ~ExtensionSocketConnection();
  ExtensionSocketConnection(const ExtensionSocketConnection&) = delete;
  ExtensionSocketConnection& operator=(const ExtensionSocketConnection&) = delete;

  // Listens on the port and says {"ready": true}; call once the connection is held by a shared_ptr.
  void begin();

  // The code a close asked for: 1000 or 3000–4999; anything else closes normally with 1000.
  static int closeCode(const nlohmann::json& value);
  // At most 123 bytes, never cutting a character in two.
  static std::string closeReason(const std::string& reason);

  bool ended() const { return ended_; }

 private:
  void handle(const nlohmann::json& message);
  void open(const std::string& url, const std::vector<std::string>& protocols,
            const std::optional<std::string>& userAgent);
  void connected(SoupWebsocketConnection* socket);
  void fail();
  void end(bool disconnect);
  void send(const nlohmann::json& message);

  std::shared_ptr<ExtensionNativePort> port_;
  SoupSession* session_;
  std::function<void()> onEnd_;
  std::string origin_;
  bool started_ = false;  // an "open" started a socket; never a second one
  bool ended_ = false;
  GCancellable* cancellable_ = nullptr;
  SoupWebsocketConnection* socket_ = nullptr;
  std::vector<sigc::connection> connections_;
};

}  // namespace tolva
