#pragma once
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/WriteFailures.h"

namespace tolva {

// Background file writes, one worker, first in first out: an older write to a file can never land after
// a newer one. A queued write is replaced by a newer write to the same file. Encoding runs on the worker.
// A write that fails, or whose data cannot be encoded, goes to WriteFailures under the store it names.
class WriteQueue {
 public:
  using Encoder = std::function<std::string()>;

  WriteQueue();
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  static WriteQueue& shared();

  void write(const std::filesystem::path& file, Encoder encode, Store store = Store::other);
  // Writes on the calling thread (the main one) after dropping queued writes to the file and waiting for
  // one in flight.
  bool writeNow(const std::filesystem::path& file, const std::string& bytes, Store store = Store::other);
  // Blocks until every queued write has been written.
  void flush();

 private:
  struct Job {
    std::filesystem::path file;
    Encoder encode;
    Store store;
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
