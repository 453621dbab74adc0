#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

#include <glib.h>

#include "core/Storage.h"

namespace fs = std::filesystem;

namespace tolva {

bool AtomicFile::ensureFolder(const fs::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!ensureFolder(folder.parent_path())) return false;
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return fs::is_directory(folder, ec);
  return false;
}

bool AtomicFile::write(const fs::path& file, std::string_view bytes, std::string* reason) {
  auto fail = [reason](int error) {
    if (reason) *reason = g_strerror(error);
    return false;
  };
  if (!ensureFolder(file.parent_path())) {
    // mkdir's errno, or none when a file stands where the folder should be
    return fail(errno != 0 && errno != EEXIST ? errno : ENOTDIR);
  }
  thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path temp = file;
  temp += ".tmp-" + std::to_string(rng() % 1000000000ULL);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  int error = 0;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error == 0) return true;
  ::unlink(temp.c_str());
  return fail(error);
}

std::optional<std::string> AtomicFile::read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::optional<nlohmann::json> AtomicFile::loadJson(const fs::path& file) {
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::nullopt;
  auto text = read(file);
  if (text) {
    auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) return parsed;
  }
  Storage::quarantine(file);
  return std::nullopt;
}

}  // namespace tolva
