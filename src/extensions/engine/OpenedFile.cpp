/*
 * Owns a file descriptor through moves and closes it once, with -1 marking an object that holds
 * none.
 */
#include "extensions/engine/OpenedFile.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tolva {

OpenedFile::~OpenedFile() {
  if (fd_ >= 0) ::close(fd_);
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  // Without this check, self-assignment would close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

int OpenedFile::release() { return std::exchange(fd_, -1); }

std::string OpenedFile::readAll() const {
  std::string out;
  if (fd_ < 0) return out;
  char buffer[65536];
  off_t offset = 0;
  while (true) {
    // pread leaves the descriptor's own position alone, so whoever takes it later still reads from
    // there.
    const auto n = ::pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  return out;
}

}  // namespace tolva
