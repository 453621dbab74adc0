/*
 * Turns a request path into an open descriptor below an extension's folder, with the status and
 * headers to send along. answer() decodes the path with relativePath(), decides whether the
 * requester may have the file, then calls open(), which decodes again and hands over to
 * openInside(). The walk there steps down name by name from an open directory, so the checks apply
 * to what was really opened and not to a path string. Refusals come back through the Refusal
 * out-parameter, and answer() turns them into a status.
 */
#include "extensions/engine/ExtensionFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/UrlBits.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/MatchPattern.h"
#include "core/AsciiText.h"

namespace tolva {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Closes the directory descriptor on each way out of openInside(). Copying is deleted because two
// owners would close the same number twice.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

}  // namespace

// Names compare without regard to ASCII case, so "content-type" finds "Content-Type"; the first
// match wins and an absent header gives an empty string.
std::string ExtensionFiles::Answer::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (AsciiText::lower(key) == AsciiText::lower(name)) return value;
  return {};
}

ExtensionFiles::ExtensionFiles(std::shared_ptr<const Extension> extension) : extension_(std::move(extension)) {
  std::error_code ec;
  // The error_code overload doesn't throw: a folder that can't be resolved leaves root_ empty, and
  // open() then answers notFound.
  root_ = std::filesystem::canonical(extension_->folder(), ec);
}

std::optional<std::string> ExtensionFiles::relativePath(std::string_view urlPath) {
  // The cut comes before decoding, so an escaped "%3F" stays part of the file name while a bare
  // "?" ends it.
  urlPath = urlPath.substr(0, urlPath.find_first_of("?#"));
  std::string decoded;
  for (size_t i = 0; i < urlPath.size(); ++i) {
    if (urlPath[i] != '%') {
      decoded += urlPath[i];
      continue;
    }
    // An escape needs two digits after the "%": in "/a%4" i is 2 and i + 2 is 4, the size, so the
    // path is refused.
    if (i + 2 >= urlPath.size()) return std::nullopt;
    const int high = hexDigit(urlPath[i + 1]), low = hexDigit(urlPath[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (decoded.empty() || decoded[0] != '/') return std::nullopt;
  decoded.erase(0, 1);
  // The check runs on the decoded text, since "/%2e%2e/x" shows its ".." only then. Decoding
  // happens once, so "%252e" becomes the literal name "%2e".
  if (!safeRelative(decoded)) return std::nullopt;
  return decoded;
}

bool ExtensionFiles::safeRelative(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos || path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    const auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Double and trailing slashes show up as empty parts: "a//b" and "a/" are both refused.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string ExtensionFiles::mimeType(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html"}, {"htm", "text/html"}, {"xhtml", "application/xhtml+xml"}, {"js", "text/javascript"},
      {"mjs", "text/javascript"}, {"css", "text/css"}, {"json", "application/json"}, {"map", "application/json"},
      {"txt", "text/plain"}, {"xml", "application/xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"webp", "image/webp"},
      {"ico", "image/x-icon"}, {"bmp", "image/bmp"}, {"avif", "image/avif"}, {"wasm", "application/wasm"},
      {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"}, {"otf", "font/otf"},
      {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"wav", "audio/wav"}, {"mp4", "video/mp4"},
      {"webm", "video/webm"}, {"pdf", "application/pdf"},
  };
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The dot is sought in the last name only, so "v1.2/readme" has no extension and gets the
  // fallback type, while "lib/app.min.JS" is looked up as "js".
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto ext = AsciiText::lower(name.substr(dot + 1));
    for (const auto& [key, type] : kTypes)
      if (ext == key) return type;
  }
  return "application/octet-stream";
}

OpenedFile ExtensionFiles::open(std::string_view urlPath, Refusal& refusal) const {
  const auto path = relativePath(urlPath);
  if (!path) {
    refusal = Refusal::badPath;
    return {};
  }
  if (root_.empty()) {
    refusal = Refusal::notFound;
    return {};
  }
  return openInside(root_, *path, refusal);
}

OpenedFile ExtensionFiles::openInside(const std::filesystem::path& folder, std::string_view path, Refusal& refusal) {
  if (!safeRelative(path)) {
    refusal = Refusal::badPath;
    return {};
  }
  std::error_code ec;
  const auto root = std::filesystem::canonical(folder, ec);
  if (ec) {
    refusal = Refusal::notFound;
    return {};
  }
  // Walk the parts one at a time from the folder, following no link on the way.
  Descriptor dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd < 0) {
    refusal = Refusal::notFound;
    return {};
  }
  std::string_view rest = path;
  while (true) {
    const auto slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    if (slash == std::string_view::npos) {
      // O_NONBLOCK: a FIFO placed in the folder must not hang the opener; it is refused below anyway.
      const int fd = ::openat(dir.fd, part.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) {
        // With O_NOFOLLOW a link as the last name fails with ELOOP, which tells it apart from a
        // missing file.
        refusal = errno == ELOOP ? Refusal::badPath : Refusal::notFound;
        return {};
      }
      OpenedFile file(fd, 0);
      struct stat info {};
      if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refusal = Refusal::notAFile;
        return {};
      }
      // The descriptor's own path must lie inside the folder, whatever happened to the tree meanwhile.
      char real[4096];
      const auto proc = "/proc/self/fd/" + std::to_string(fd);
      const auto n = ::readlink(proc.c_str(), real, sizeof real - 1);
      // The slash at the end keeps a sibling out: "/x/ext2/f" begins with "/x/ext" but not with
      // "/x/ext/".
      const auto prefix = root.string() + "/";
      if (n <= 0 || std::string_view(real, static_cast<size_t>(n)).substr(0, prefix.size()) != prefix) {
        refusal = Refusal::badPath;
        return {};
      }
      // O_NONBLOCK was needed for the open alone, so it is cleared before the caller reads.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      refusal = Refusal::none;
      return OpenedFile(file.release(), static_cast<long long>(info.st_size));
    }
    const int next = ::openat(dir.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link opened as a folder with O_NOFOLLOW fails as "not a folder"; look again to tell it apart.
      const int error = errno;
      struct stat info {};
      // fstatat may overwrite errno, which is why the first error is kept beforehand.
      const bool link = ::fstatat(dir.fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
      refusal = link || error == ELOOP ? Refusal::badPath : (error == ENOTDIR ? Refusal::notAFile : Refusal::notFound);
      return {};
    }
    ::close(dir.fd);
    // The parent was closed just before; dir now owns the child, and the next name is opened
    // relative to it.
    dir.fd = next;
    rest.remove_prefix(slash + 1);
  }
}

ExtensionFiles::Answer ExtensionFiles::answer(std::string_view urlPath, std::string_view requesterUrl) const {
  Answer answer;
  auto refuse = [&](Refusal why) {
    answer.refusal = why;
    answer.status = why == Refusal::badPath ? 400 : why == Refusal::notWebAccessible ? 403 : 404;
    answer.mimeType = "text/plain";
    answer.headers = {{"Content-Type", "text/plain"}};
    return std::move(answer);
  };
  const auto path = relativePath(urlPath);
  if (!path) return refuse(Refusal::badPath);
  const std::string requester(requesterUrl);
  // Only a chrome-extension requester yields an id; for an ordinary web page it stays empty.
  const std::string requesterId =
      UrlBits::scheme(requester).value_or("") == "chrome-extension" ? MatchPattern::hostOf(requester) : std::string();
  const bool own = requester.empty() || requesterId == extension_->id();
  // This comes before the file is opened, so a page elsewhere gets 403 for an unlisted path
  // whether or not the file exists.
  if (!own && !extension_->webAccessible(*path, requester, requesterId)) return refuse(Refusal::notWebAccessible);
  Refusal why = Refusal::none;
  answer.file = open(urlPath, why);
  if (why != Refusal::none) return refuse(why);
  answer.mimeType = mimeType(*path);
  answer.headers.emplace_back("Content-Type", answer.mimeType);
  // Only documents carry the policy; scripts, images and styles go out without it.
  if (answer.mimeType == "text/html" || answer.mimeType == "application/xhtml+xml")
    answer.headers.emplace_back("Content-Security-Policy", extension_->contentSecurityPolicy());
  if (!own) answer.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return answer;
}

}  // namespace tolva
