#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// The plain files of an extension's folder tree, hidden ones included, for the work that reads or rewrites
// them. The walk never follows a symbolic link (a link is neither listed nor entered) and skips whatever
// it cannot tell the kind of, so nothing outside the folder is ever read or written through it.
struct ExtensionFolderFiles {
  // In the order the walk meets them; empty when the folder cannot be walked.
  static std::vector<std::filesystem::path> list(const std::filesystem::path& folder);
  // A file's text when it can be read and is UTF-8; nothing otherwise.
  static std::optional<std::string> utf8Text(const std::filesystem::path& file);
};

}  // namespace tolva
