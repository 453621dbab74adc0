#pragma once
#include <optional>
#include <string>

namespace tolva {

// The sites on which a video floats by itself (on leaving its tab or the application).
class VideoSites {
 public:
  static bool isVideoSite(const std::optional<std::string>& url);
};

}  // namespace tolva
