#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace tolva {

class ExtensionShim;

// Patches an installed extension's folder before the engine reads it, so that the shim runs first in its
// worker or background scripts, in each of its pages and in each content script, the passkey page script
// sits in front of its page-world content scripts, and its manifest asks for what the shim's calls need.
// Each run is guarded by a marker holding the shim's version: an unforced run of a folder already
// prepared by this build reads one small file and writes nothing. The marker is written at the end of
// every run that got past that check, also one that failed, so a folder that cannot be prepared is tried
// again only by a forced run or by a build with another shim.
class ExtensionPreparation {
 public:
  static constexpr const char* markerFile = ".tolva-shim";
  static constexpr const char* addedFile = ".tolva-added";
  static constexpr const char* importLine = "import \"/tolva-shim.js\";\n";
  static constexpr const char* pageTag = "<script src=\"/tolva-shim.js\"></script>";

  explicit ExtensionPreparation(const ExtensionShim& shim) : shim_(shim) {}

  // Patches the folder; with `force` also a folder whose marker is current (a new copy of its files).
  // Answers whether it did anything, or why the folder could not be prepared, as a sentence for the
  // person who installed it.
  Result<bool> prepare(const std::filesystem::path& folder, bool force) const;

  // A manifest-relative path as a file inside the folder: slashes at either end are ignored; none for an
  // empty path, a path with a ".." part, a symbolic link, or one that ends up outside the folder once
  // links along the way are resolved.
  static std::optional<std::filesystem::path> file(std::string_view path, const std::filesystem::path& folder);

  // One "content_scripts" entry with the shim first in its "js" list, and for the page world ("MAIN" in
  // any case) the passkey script ahead of it; an entry without a "js" list of strings is unchanged.
  static nlohmann::json patchContentScript(nlohmann::json entry);

 private:
  Result<void> patchWorker(const std::filesystem::path& folder, const nlohmann::json& background,
                           const std::string& shim) const;
  static void tagPages(const std::filesystem::path& folder);

  const ExtensionShim& shim_;
};

}  // namespace tolva
