#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"

namespace tolva {

// Copies an extension's folder into the browser's own, as plain files and folders. The chosen folder may
// itself be a link (a distribution puts links to its packaged extensions in a folder of its own). Links
// inside it are copied as what they lead to when that lies within the extension's own tree; one that
// leaves it is refused, unless the extension is one the system installed and the link leads into the
// system's shared files (packaged extensions link the fonts and libraries other packages hold). So a
// folder from anywhere else never brings along a file from outside it.
class ExtensionFolderCopy {
 public:
  // Why a folder was not copied.
  struct Refusal {
    enum class Kind { failed, linkLeaves, linkBroken, linkLoops };
    Kind kind = Kind::failed;
    std::filesystem::path link;  // the offending link, inside the chosen folder

    // What went wrong, for the person who chose the folder; nothing when the file system failed.
    std::optional<std::string> reason() const;
  };

  // Where the system keeps shared files (its packaged extensions among them).
  static std::vector<std::filesystem::path> systemFolders();

  // Copies `from` into `to` (made when missing). `system` stands in for systemFolders() in tests.
  static Result<void, Refusal> copy(const std::filesystem::path& from, const std::filesystem::path& to,
                                     const std::vector<std::filesystem::path>& system = systemFolders());
};

}  // namespace tolva
