#pragma once
#include <string>

namespace tolva {

// A file opened for reading, closed when the object goes.
class OpenedFile {
 public:
  OpenedFile() = default;
  OpenedFile(int fd, long long size) : fd_(fd), size_(size) {}
  ~OpenedFile();
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&& other) noexcept;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  long long size() const { return size_; }
  // Hands the descriptor over (to a stream that closes it); this object no longer closes it.
  int release();
  // The whole file from its start; empty on a read failure.
  std::string readAll() const;

 private:
  int fd_ = -1;
  long long size_ = 0;
};

}  // namespace tolva
