#pragma once
#include <optional>
#include <string>

namespace tolva {

// Who sent a passkey request, as the browser itself saw it (never as the page claims): the sending
// frame's scheme, host and port, whether it is the main frame, the host of the page its tab shows, and
// whether that page's window is the one the person is using.
struct PasskeyCaller {
  std::string protocol;
  std::string host;
  int port = 0;  // 0: the scheme's default
  bool mainFrame = true;
  std::optional<std::string> pageHost;
  bool focused = false;
};

}  // namespace tolva
