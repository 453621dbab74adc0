#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "extensions/engine/OpenedFile.h"

namespace tolva {

class Extension;

// What the extension scheme serves from an extension's folder. A request path is percent-decoded and then
// must name a regular file inside the folder: "..", NUL, backslashes, absolute paths and symbolic links
// (at any depth) are refused, and the opened file's real path is checked to lie inside the folder.
class ExtensionFiles {
 public:
  enum class Refusal { none, badPath, notFound, notAFile, notWebAccessible };

  struct Answer {
    int status = 200;
    Refusal refusal = Refusal::none;
    std::string mimeType;
    std::vector<std::pair<std::string, std::string>> headers;
    OpenedFile file;
    std::string header(const std::string& name) const;
  };

  explicit ExtensionFiles(std::shared_ptr<const Extension> extension);

  // The file a request path names (the URL's path, still percent-encoded; a query or fragment is
  // dropped), opened; refusal says why not.
  OpenedFile open(std::string_view urlPath, Refusal& refusal) const;
  // The full answer for a request: the file, its type, the extension's policy on its pages, and for a
  // page elsewhere only web-accessible files, with the header that lets that page read them. The
  // requester is the URL of the page that asks, as the web view saw it; empty for the browser itself or
  // the user's own navigation. Another extension is known by its address, never by what it says.
  Answer answer(std::string_view urlPath, std::string_view requesterUrl) const;

  // The decoded path relative to the folder, or nullopt when it is refused.
  static std::optional<std::string> relativePath(std::string_view urlPath);
  // A relative path (decoded already) that names no way out: no empty, "." or ".." parts, no NUL or
  // backslash, no leading slash.
  static bool safeRelative(std::string_view path);
  // Opens a relative path below a folder by the same rules, for the reader of the extension's own files.
  static OpenedFile openInside(const std::filesystem::path& folder, std::string_view path, Refusal& refusal);
  static std::string mimeType(std::string_view path);

 private:
  std::shared_ptr<const Extension> extension_;
  std::filesystem::path root_;  // the folder's real path
};

}  // namespace tolva
