#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extensions/engine/ExtensionFiles.h"

namespace tolva {

// The `chrome-extension` scheme on the process's web context. WebKit keeps one handler per scheme for the
// whole process, so the scheme asks each registered source in turn; a source answers for the extensions
// it has loaded. The scheme is secure and CORS-enabled (so pages there are secure contexts and web pages
// may read web-accessible files), never local (that would forbid web pages to frame or fetch it).
class ExtensionScheme {
 public:
  static constexpr const char* name = "chrome-extension";

  class Source {
   public:
    virtual ~Source() = default;
    // The answer for a path of the extension `id`, or nullopt when the source has no such extension.
    // requesterUrl is the page that asks ("" for the browser itself or the user's own navigation).
    virtual std::optional<ExtensionFiles::Answer> answer(const std::string& id, std::string_view urlPath,
                                                         std::string_view requesterUrl) = 0;
  };

  // Registers the scheme and makes the folders readable from web processes' sandbox. Must run before the
  // first web view: folders given once a web process exists are left out (WebKit would abort), and the
  // answer is false then.
  static bool install(const std::vector<std::filesystem::path>& sandboxFolders = {});
  static bool installed();

  static void addSource(Source* source);
  static void removeSource(Source* source);

  // Who asks, from what the web view saw: the Origin of a cross-origin request, else the Referer, else
  // the view's own address. Exposed for tests of the rule.
  static std::string requester(std::string_view origin, std::string_view referer, std::string_view viewUrl);
};

}  // namespace tolva
