#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class ExtensionContext;

// runtime.getContexts, from what the browser itself knows of the calling extension: its background, its
// action popup while open, and its offscreen document. Tabs, content scripts and its other pages are
// never listed.
class ContextCalls : public BrowserCallGroup {
 public:
  struct Sources {
    // The extension (its running id) whose action popup is open, and the popup page's address (empty
    // while it has none); none while no popup is open.
    std::function<std::optional<std::pair<std::string, std::string>>()> popup;
    // The address of the extension's offscreen document (empty while it has none); none without one.
    std::function<std::optional<std::string>(const std::string& extensionId)> offscreen;
  };

  explicit ContextCalls(Sources sources) : sources_(std::move(sources)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // One listed context of a type: documentUrl may be none (no address known).
  struct Found {
    std::string type;
    std::optional<std::string> url;
  };
  // The entries the filter lets through, in the order found.
  static nlohmann::json entries(const std::string& extensionId, const std::vector<Found>& found,
                                const nlohmann::json& filter);
  // The address a background runs at as the manifest names it: its worker or its page; none for
  // background scripts alone (and without a background).
  static std::optional<std::string> backgroundUrl(const ExtensionContext& context);

 private:
  Sources sources_;
};

}  // namespace tolva
