#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tolva {

// Where a download is saved: a plain file name inside the downloads folder, never an existing file.
struct DownloadName {
  // The engine writes to "<name>.wkdownload" until the download ends, and that name must fit the
  // file system's 255 bytes too.
  static constexpr size_t longest = 255 - 11;

  // A name from a server or an extension reduced to a safe base name: valid UTF-8 (a stray byte becomes
  // U+FFFD), no folders, no "..", no NUL or control characters, no leading dots, at most `longest` bytes;
  // "download" when nothing is left.
  static std::string safe(const std::string& suggested);
  // At most `limit` bytes: the part before the extension is cut on a character boundary and the
  // extension kept (unless the extension alone would not leave room for a name).
  static std::string shortened(const std::string& name, size_t limit = longest);
  // "report.pdf" → "report 2.pdf" → "report 3.pdf"; "archive.tar.gz" → "archive.tar 2.gz"; shortened
  // so the number always fits.
  static std::string numbered(const std::string& name, unsigned n);
  // The first candidate that does not exist yet (no reservation).
  static std::filesystem::path uniqueDestination(const std::filesystem::path& folder, const std::string& name);
  // Like uniqueDestination, but creates the file exclusively so a concurrent download cannot take the
  // same name; nullopt when the folder cannot be written.
  static std::optional<std::filesystem::path> claim(const std::filesystem::path& folder, const std::string& name);
};

}  // namespace tolva
