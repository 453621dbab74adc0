// What an extension posts on a port to the WebSocket bridge: a run of JSON messages, one a line. Opening a
// socket is left to the tests that have a server; here an "open" names no reachable place.
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "../FuzzTarget.h"
#include "extensions/ExtensionSocketConnection.h"
#include "extensions/engine/ExtensionNativePort.h"

TOLVA_FUZZ_TARGET("socket-port") {
  using namespace tolva;
  static SoupSession* session = soup_session_new();
  auto port = std::make_shared<ExtensionNativePort>("abcdefghijklmnopabcdefghijklmnop", "tolva.socket",
                                                    [](const nlohmann::json&) {}, [](const std::optional<std::string>&) {});
  bool ended = false;
  auto connection = std::make_shared<ExtensionSocketConnection>(port, session, [&ended] { ended = true; });
  connection->begin();
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    auto message = nlohmann::json::parse(bytes.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (message.is_discarded()) continue;
    if (message.is_object() && message.contains("open")) message["open"] = "ws://invalid.invalid:1/";
    port->fromExtension(message);
    if (message.is_object() && message.contains("reason") && message["reason"].is_string()) {
      auto reason = ExtensionSocketConnection::closeReason(message["reason"].get<std::string>());
      if (reason.size() > ExtensionSocketConnection::longestReason) std::abort();
    }
  }
  port->extensionClosed();
}
