#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// What the machine is, as the kernel tells it now: the processors online, the architecture, the
// processor's model and the memory. Read afresh for each question; nothing is kept.
struct MachineFacts {
  int processors = 0;
  std::string arch;   // uname's machine, e.g. "x86_64", "aarch64"
  std::string model;  // the processor's model name; empty when the kernel names none
  double memoryBytes = 0;
  std::optional<double> availableBytes;  // what the kernel estimates can be had without swapping

  // The real machine: sysconf, uname, /proc/cpuinfo and /proc/meminfo.
  static MachineFacts read();

  // The model name in a /proc/cpuinfo text: the first "model name" line, else "Hardware" or "cpu model"
  // (kernels of other architectures name it so); empty when none names it.
  static std::string modelIn(std::string_view cpuinfo);

  struct Memory {
    std::optional<double> total;      // MemTotal, in bytes
    std::optional<double> available;  // MemAvailable, in bytes
  };
  // The memory lines of a /proc/meminfo text; a line that is missing or unreadable gives none.
  static Memory memoryIn(std::string_view meminfo);
};

}  // namespace tolva
