#pragma once
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tolva {

// Background file writes, one worker, first in first out: an older write to a file can never land after
// a newer one. A queued write is replaced by a newer write to the same file. Encoding runs on the worker.
class WriteQueue {
 public:
  using Encoder = std::function<std::string()>;

  WriteQueue();
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  static WriteQueue& shared();

  void write(const std::filesystem::path& file, Encoder encode);
  // Writes on the calling thread after dropping queued writes to the file and waiting for one in flight.
  bool writeNow(const std::filesystem::path& file, const std::string& bytes);
  // Blocks until every queued write has been written.
  void flush();

 private:
  struct Job {
    std::filesystem::path file;
    Encoder encode;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  std::filesystem::path inFlight_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tolva
