#include "core/DownloadName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <glib.h>

#include "core/FileModes.h"
#include "core/ShownText.h"

namespace fs = std::filesystem;

namespace tolva {

namespace {

// The length of the well-formed UTF-8 character at `i`, or 0 when the bytes there do not make one.
size_t characterAt(const std::string& s, size_t i) {
  auto byte = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = byte(i);
  if (c < 0x80) return 1;
  size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
  if (length == 0 || c > 0xf4) return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  unsigned second = byte(i + 1);
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
  if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second > 0x9f) || (c == 0xf0 && second < 0x90) ||
      (c == 0xf4 && second > 0x8f))
    return 0;
  return length;
}

// The longest prefix of at most `limit` bytes that ends on a character boundary (the text is valid UTF-8).
std::string cut(const std::string& s, size_t limit) {
  if (s.size() <= limit) return s;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xc0) == 0x80) --end;
  return s.substr(0, end);
}

// Where the extension starts (at its dot); the end of the name when it has none.
size_t extensionStart(const std::string& name) {
  auto dot = name.find_last_of('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size() ? dot : name.size();
}

}  // namespace

std::string DownloadName::safe(const std::string& suggested) {
  std::string name = suggested;
  auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string kept;
  for (size_t i = 0; i < name.size();) {
    size_t length = characterAt(name, i);
    if (length == 0) {
      kept += "\uFFFD";
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(name[i]);
    // A bidirectional override would show "abc\u202Egnp.exe" as "abcexe.png": those controls are dropped.
    const bool reorders = length > 1 && ShownText::reorders(g_utf8_get_char(name.c_str() + i));
    if ((length > 1 && !reorders) || (length == 1 && c >= 0x20 && c != 0x7f)) kept.append(name, i, length);
    i += length;
  }
  size_t start = kept.find_first_not_of(". ");
  kept = start == std::string::npos ? "" : kept.substr(start);
  kept = shortened(kept);
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == '.')) kept.pop_back();
  return kept.empty() ? "download" : kept;
}

std::string DownloadName::shortened(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  size_t dot = extensionStart(name);
  std::string extension = name.substr(dot);
  // An extension that leaves less than half the room is no extension worth keeping.
  if (extension.size() > limit / 2) return cut(name, limit);
  std::string base = cut(name.substr(0, dot), limit - extension.size());
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  return base + extension;
}

std::string DownloadName::numbered(const std::string& name, unsigned n) {
  size_t dot = extensionStart(name);
  std::string base = name.substr(0, dot), extension = name.substr(dot), number = " " + std::to_string(n);
  size_t room = longest > number.size() + extension.size() ? longest - number.size() - extension.size() : 0;
  return cut(base, room) + number + extension;
}

fs::path DownloadName::uniqueDestination(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::path candidate = folder / name;
  for (unsigned n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) candidate = folder / numbered(name, n);
  return candidate;
}

std::optional<fs::path> DownloadName::claim(const fs::path& folder, const std::string& name) {
  if (!FileModes::ensurePersonFolder(folder)) return std::nullopt;
  std::string clean = safe(name);
  for (unsigned n = 1; n < 100000; ++n) {
    fs::path candidate = folder / (n == 1 ? clean : numbered(clean, n));
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // The person's file: the mode their umask gives, whatever the program's own umask is.
      ::fchmod(fd, 0666 & ~static_cast<mode_t>(FileModes::personMask()));
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tolva
