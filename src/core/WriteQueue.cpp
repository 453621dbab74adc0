#include "core/WriteQueue.h"

#include <algorithm>

#include "core/AtomicFile.h"

namespace tolva {

WriteQueue::WriteQueue() : worker_([this] { run(); }) {}

WriteQueue::~WriteQueue() {
  flush();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

WriteQueue& WriteQueue::shared() {
  static WriteQueue queue;
  return queue;
}

void WriteQueue::write(const std::filesystem::path& file, Encoder encode, Store store) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.file == file; });
    if (it != jobs_.end()) {
      // Keep the queue position of the older write so other files keep their order, but take the new data.
      it->encode = std::move(encode);
      it->store = store;
    } else {
      jobs_.push_back({file, std::move(encode), store});
    }
  }
  wake_.notify_one();
}

bool WriteQueue::writeNow(const std::filesystem::path& file, const std::string& bytes, Store store) {
  std::unique_lock lock(mutex_);
  jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.file == file; }),
              jobs_.end());
  idle_.wait(lock, [&] { return !(busy_ && inFlight_ == file); });
  // Holding the lock keeps the worker from starting a write to this file meanwhile.
  auto written = AtomicFile::write(file, bytes);
  lock.unlock();
  // Told outside the lock: an observer may queue another write.
  if (!written) WriteFailures::shared().report(store, file, written.error().message);
  return written.ok();
}

void WriteQueue::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void WriteQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) {
      if (stopping_) return;
      continue;
    }
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    inFlight_ = job.file;
    lock.unlock();
    Result<void> written;
    try {
      written = AtomicFile::write(job.file, job.encode());
    } catch (...) {
      // a store that cannot encode leaves its old file in place
      written = Error{WriteFailures::unencodable()};
    }
    if (!written) WriteFailures::shared().reportLater(job.store, job.file, written.error().message);
    lock.lock();
    busy_ = false;
    inFlight_.clear();
    idle_.notify_all();
  }
}

}  // namespace tolva
