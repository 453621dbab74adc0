#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionEndpoint.h"

namespace tolva {

// How messaging reaches pages: the bridge sends a payload to the worlds of one extension in one view that
// a target picks ({"pages", "contentScripts", "frame", "world", "exceptFrame", "exceptWorld"}), and
// hands back what each world answered: [{"frame", "world", "summary"}].
class ExtensionDelivery {
 public:
  virtual ~ExtensionDelivery() = default;
  virtual std::vector<const void*> views() const = 0;
  // The views that may hold pages of the extension: every one that does, perhaps more.
  virtual std::vector<const void*> pageViews(const std::string& extensionId) const {
    (void)extensionId;
    return views();
  }
  virtual void deliver(const void* view, const std::string& extensionId, const nlohmann::json& target,
                       const nlohmann::json& payload, std::function<void(const nlohmann::json& summaries)> done) = 0;
};

}  // namespace tolva
