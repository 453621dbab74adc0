#pragma once
#include <string>
#include <tuple>

namespace tolva {

// One end of the extension messaging: a world of a frame of a view. The web process names the frame and
// world; the view is the one its message reached.
struct ExtensionEndpoint {
  const void* view = nullptr;  // the WebKitWebView, used only as a key
  std::string frameId;
  std::string world;

  bool operator<(const ExtensionEndpoint& other) const {
    return std::tie(view, frameId, world) < std::tie(other.view, other.frameId, other.world);
  }
  bool operator==(const ExtensionEndpoint& other) const {
    return view == other.view && frameId == other.frameId && world == other.world;
  }
};

}  // namespace tolva
