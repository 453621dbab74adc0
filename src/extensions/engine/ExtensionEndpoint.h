#pragma once
#include <string>
#include <tuple>

namespace tolva {

// One end of the extension messaging: a world of a frame of a view, as the document it held then. The
// web process names the frame, the world and the document's context; the view is the one its message
// reached.
struct ExtensionEndpoint {
  const void* view = nullptr;  // the WebKitWebView, used only as a key
  std::string frameId;
  std::string world;
  std::string context;  // one document's world: a frame keeps its id across navigations

  bool operator<(const ExtensionEndpoint& other) const {
    return std::tie(view, frameId, world, context) < std::tie(other.view, other.frameId, other.world, other.context);
  }
  bool operator==(const ExtensionEndpoint& other) const {
    return view == other.view && frameId == other.frameId && world == other.world && context == other.context;
  }
};

}  // namespace tolva
