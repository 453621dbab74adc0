#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tolva {

// What the kernel tells of one of our child processes' memory, read from outside it: a process that never
// gives its own thread back can still be measured and stopped.
class ProcessMemory {
 public:
  // Who a process says it is from inside its sandbox: its pid namespace's link text ("pid:[…]") and its
  // pid there.
  struct Identity {
    std::string pidNamespace;
    long pid = 0;
    bool operator==(const Identity&) const = default;
    bool operator<(const Identity& other) const {
      return pidNamespace != other.pidNamespace ? pidNamespace < other.pidNamespace : pid < other.pid;
    }
  };

  // This process's identity, as a sandboxed child reports it.
  static Identity own();
  // The pid here of a descendant of this process with that identity; none when no such process runs.
  static std::optional<pid_t> find(const Identity& identity);
  // Bytes the process holds for itself: resident anonymous memory and what of it went to swap. None once
  // the process is gone.
  static std::optional<double> bytes(pid_t pid);

  // The private bytes in a /proc/PID/status text (RssAnon + VmSwap); none when RssAnon is missing.
  static std::optional<double> bytesIn(std::string_view status);
  // The innermost pid of an "NSpid:" line in a /proc/PID/status text (the pid the process sees itself as).
  static std::optional<long> innerPidIn(std::string_view status);

 private:
  // Every process under /proc, for one not found before.
  static std::optional<pid_t> scan(const Identity& identity, pid_t self);
};

}  // namespace tolva
