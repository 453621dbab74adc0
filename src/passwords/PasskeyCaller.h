#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// Who sent a passkey request, as the browser itself saw it (never as the page claims): the sending
// frame's scheme, host and port, whether it is the main frame or a sandboxed one, and whether that page's
// window is the one the person is using, and the address its page's view shows. A frame below the top
// one also carries what its parents passed down to it: the top document's origin text and the
// permissions ("publickey-credentials-get", "-create"); none when they passed nothing.
struct PasskeyCaller {
  std::string protocol;
  std::string host;
  int port = 0;  // 0: the scheme's default
  bool mainFrame = true;
  bool sandboxed = false;
  std::optional<std::string> topOrigin;
  // Some frame between it and the top (itself included) is of another origin than its parent: an inner
  // frame of the top's origin under a foreign one is cross-origin too.
  bool crossOrigin = false;
  std::vector<std::string> allowed;
  bool focused = false;
  std::optional<std::string> page;  // none when the view shows no address

};

}  // namespace tolva
