#include "core/DownloadName.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/AtomicFile.h"

namespace fs = std::filesystem;

namespace tolva {

std::string DownloadName::safe(const std::string& suggested) {
  std::string name = suggested;
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string kept;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7f) kept.push_back(static_cast<char>(c));
  size_t start = kept.find_first_not_of(". ");
  kept = start == std::string::npos ? "" : kept.substr(start);
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == '.')) kept.pop_back();
  if (kept.size() > 255) kept = kept.substr(kept.size() - 255);
  return kept.empty() ? "download" : kept;
}

std::string DownloadName::numbered(const std::string& name, unsigned n) {
  auto dot = name.find_last_of('.');
  bool hasExtension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
  std::string base = hasExtension ? name.substr(0, dot) : name;
  std::string out = base + " " + std::to_string(n);
  if (hasExtension) out += name.substr(dot);
  return out;
}

fs::path DownloadName::uniqueDestination(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path candidate = folder / name;
  for (unsigned n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) candidate = folder / numbered(name, n);
  return candidate;
}

std::optional<fs::path> DownloadName::claim(const fs::path& folder, const std::string& name) {
  if (!AtomicFile::ensureFolder(folder)) return std::nullopt;
  std::string clean = safe(name);
  for (unsigned n = 1; n < 100000; ++n) {
    fs::path candidate = folder / (n == 1 ? clean : numbered(clean, n));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tolva
