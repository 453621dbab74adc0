#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace tolva {

// Where a download is saved: a plain file name inside the downloads folder, never an existing file.
struct DownloadName {
  // A name from a server or an extension reduced to a safe base name: no folders, no "..", no NUL or
  // control characters, no leading dots; "download" when nothing is left.
  static std::string safe(const std::string& suggested);
  // "report.pdf" → "report 2.pdf" → "report 3.pdf"; "archive.tar.gz" → "archive.tar 2.gz".
  static std::string numbered(const std::string& name, unsigned n);
  // The first candidate that does not exist yet (no reservation).
  static std::filesystem::path uniqueDestination(const std::filesystem::path& folder, const std::string& name);
  // Like uniqueDestination, but creates the file exclusively so a concurrent download cannot take the
  // same name; nullopt when the folder cannot be written.
  static std::optional<std::filesystem::path> claim(const std::filesystem::path& folder, const std::string& name);
};

}  // namespace tolva
