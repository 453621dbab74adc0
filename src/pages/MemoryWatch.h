#pragma once
#include <map>
#include <optional>
#include <vector>

#include <sigc++/connection.h>

#include "platform/ProcessMemory.h"

namespace tolva {

// Watches the memory of the pages' web processes from the program's own process and stops one that goes
// over the limit. The engine's own check runs on the page's main thread, which a page that never yields
// never gives back; from here such a page is seen and ended all the same.
class MemoryWatch {
 public:
  struct Machine {
    std::optional<double> total, available;  // bytes
  };

  // Which of the processes (their private bytes, in order) to stop: every one over the limit; and, when
  // the machine has almost nothing left, the largest one that has grown past a page's usual size, so
  // that a runaway page under the limit still cannot bring the machine to swapping.
  static std::vector<std::size_t> toStop(const std::vector<double>& bytes, double limitBytes, const Machine& machine);

  // `limitMegabytes` as WebContext::limit() gives it.
  explicit MemoryWatch(unsigned limitMegabytes);
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  // Looks four times a second: reading a process's memory costs microseconds, while a page can allocate
  // a gigabyte between two looks.
  void start();
  void look();

  // Below this a process is never taken for the machine's sake.
  static constexpr double pageSizeBytes = 1024.0 * 1024 * 1024;
  // The machine counts as nearly out of memory below this share of its memory available.
  static constexpr double scarceShare = 0.05;

 private:
  double limit_;
  std::map<ProcessMemory::Identity, pid_t> pids_;  // where each process was found last
  sigc::connection timer_;
};

}  // namespace tolva
