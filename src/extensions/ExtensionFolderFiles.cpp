/*
 * Gathers the regular files below a folder and reads single files as text that has passed a UTF-8
 * check.
 */
#include "extensions/ExtensionFolderFiles.h"

#include <glib.h>

#include "core/AtomicFile.h"

namespace fs = std::filesystem;

namespace tolva {

std::vector<fs::path> ExtensionFolderFiles::list(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A folder that is itself a link is turned away here, because the iterator would enter a link
  // given as its starting point.
  if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) return files;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // An error while advancing ends the walk, and the files found so far are still returned.
  for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const fs::file_status status = it->symlink_status(kind);
    // Folders are entered (the iterator never enters a link); links and unknown kinds are left out.
    if (kind || !fs::is_regular_file(status)) continue;
    files.push_back(it->path());
  }
  return files;
}

std::optional<std::string> ExtensionFolderFiles::utf8Text(const fs::path& file) {
  auto text = AtomicFile::read(file);
  if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) return std::nullopt;
  return text;
}

}  // namespace tolva
