/*
 * Under a umask of 077 new files start private, and the two widening functions then open single
 * paths up by the umask the program started with. That value sits in one atomic, written by
 * keepPrivate and read through personMask, so keepPrivate has to run before the others.
 */
#include "core/FileModes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace fs = std::filesystem;

namespace tolva {

namespace {

constexpr int unset = -1;
std::atomic<int> startMask{unset};

}  // namespace

void FileModes::keepPrivate() {
  const mode_t before = ::umask(077);
  int expected = unset;
  // The first call wins: a second one would read back 077 and lose the person's mask.
  startMask.compare_exchange_strong(expected, static_cast<int>(before));
}

unsigned FileModes::personMask() {
  const int known = startMask.load();
  if (known != unset) return static_cast<unsigned>(known);
  // umask can only be read by setting it: set it straight back.
  const mode_t now = ::umask(022);
  ::umask(now);
  return now;
}

bool FileModes::ensurePersonFolder(const fs::path& folder) {
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!ensurePersonFolder(folder.parent_path())) return false;
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // Made private first, then opened up: nobody else can get in between.
    ::chmod(folder.c_str(), 0777 & ~static_cast<mode_t>(personMask()));
    return true;
  }
  // Someone else may have made the folder since the check above, which is as good as making it
  // here.
  return errno == EEXIST && fs::is_directory(folder, ec);
}

void FileModes::giveToPerson(const fs::path& file) {
  // O_NONBLOCK keeps a FIFO from hanging the open; the descriptor ties the check and the mode
  // change to one file.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    ::fchmod(fd, 0666 & ~static_cast<mode_t>(personMask()));
  ::close(fd);
}

}  // namespace tolva
