/*
 * Writes files by way of a temp file renamed over the old one, and reads them back with checks on
 * kind and size. loadJson builds on read and moves aside what it cannot use. The temp names made
 * in write are the ones isTempName recognises for sweepTemps, so the two must change together.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include <glib.h>

#include "core/JsonText.h"
#include "core/Storage.h"

namespace fs = std::filesystem;

namespace tolva {

Result<void> AtomicFile::ensureFolder(const fs::path& folder, unsigned mode) {
  // Ends the recursion for relative paths: the parent of "a" is empty, which stands for the
  // current folder.
  if (folder.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  if (auto parent = ensureFolder(folder.parent_path(), mode); !parent) return parent;
  // EEXIST is no failure, as another process may have made the folder since the check above. The
  // check below settles whether it really is a folder.
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return Error{g_strerror(errno)};
  // A file where the folder should be.
  if (!fs::is_directory(folder, ec)) return Error{g_strerror(ENOTDIR)};
  return {};
}

bool AtomicFile::isTempName(std::string_view name) {
  constexpr std::string_view mark = ".tmp-";
  const auto at = name.rfind(mark);
  if (at == std::string_view::npos || at == 0) return false;
  const auto digits = name.substr(at + mark.size());
  // write makes at most nine digits, so "a.json.tmp-123" matches. A name that starts with the mark
  // does not.
  return !digits.empty() && digits.size() <= 10 &&
         digits.find_first_not_of("0123456789") == std::string_view::npos;
}

int AtomicFile::sweepTemps(const fs::path& folder, int depth) {
  int swept = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status reports a link as a link, so it matches neither branch and is neither entered
    // nor removed.
    const auto type = it->symlink_status(ec).type();
    if (ec) break;
    if (type == fs::file_type::directory && depth > 0) {
      swept += sweepTemps(it->path(), depth - 1);
    } else if (type == fs::file_type::regular && isTempName(it->path().filename().string())) {
      // A separate error code, so one file that cannot be removed does not end the loop.
      std::error_code gone;
      if (fs::remove(it->path(), gone)) ++swept;
    }
  }
  return swept;
}

Result<void> AtomicFile::write(const fs::path& file, std::string_view bytes) {
  auto fail = [](int error) { return Result<void>(Error{g_strerror(error)}); };
  if (auto folder = ensureFolder(file.parent_path()); !folder) return folder;
  thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path temp = file;
  temp += ".tmp-" + std::to_string(rng() % 1000000000ULL);
  // O_EXCL makes a clash of temp names fail instead of writing into another writer's file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno);
  const char* p = bytes.data();
  size_t left = bytes.size();
  int error = 0;
  while (left > 0) {
    // May take fewer bytes than asked, so the loop goes on from where it stopped; an interrupted
    // call is repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents. `error` keeps the first failure, and a set `error` skips the rename.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
  if (error == 0) return {};
  ::unlink(temp.c_str());
  return fail(error);
}

std::optional<std::string> AtomicFile::read(const fs::path& file, std::size_t limit, Refusal* refusal) {
  auto refuse = [refusal](Refusal why) -> std::optional<std::string> {
    if (refusal) *refusal = why;
    return std::nullopt;
  };
  // Non-blocking, so a FIFO in the file's place cannot hold the open; it is refused below anyway.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(errno == ENOENT || errno == ENOTDIR ? Refusal::missing : Refusal::failed);
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file read even if the path
  // is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return refuse(Refusal::failed);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return refuse(Refusal::notRegular);
  }
  if (static_cast<std::uint64_t>(info.st_size) > limit) {
    ::close(fd);
    return refuse(Refusal::tooLarge);
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return refuse(Refusal::failed);
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
    // A file that grows while read is held to the same limit.
    if (out.size() > limit) {
      ::close(fd);
      return refuse(Refusal::tooLarge);
    }
  }
  ::close(fd);
  return out;
}

std::optional<nlohmann::json> AtomicFile::loadJson(const fs::path& file, std::size_t limit) {
  Refusal refusal = Refusal::failed;
  auto text = read(file, limit, &refusal);
  // A missing file is normal and there is nothing to move. Other refusals, like text that does not
  // parse, go on to the quarantine below.
  if (!text && refusal == Refusal::missing) return std::nullopt;
  if (text) {
    auto parsed = JsonText::parse(*text);
    if (!parsed.is_discarded()) return parsed;
  }
  Storage::quarantine(file);
  return std::nullopt;
}

}  // namespace tolva
