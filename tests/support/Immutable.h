#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace tolva::test {

// Keeps even root from writing into a folder while it lives, as a read-only mount would.
class Immutable {
 public:
  explicit Immutable(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    set(true);
  }
  ~Immutable() {
    set(false);
    if (fd_ >= 0) ::close(fd_);
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  // Whether the folder could be made so (the file system and the process's rights allow it).
  bool held() const { return held_; }

 private:
  void set(bool on) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    held_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0 && on;
  }
  int fd_;
  bool held_ = false;
};

}  // namespace tolva::test
