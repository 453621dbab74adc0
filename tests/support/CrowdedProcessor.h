#pragma once
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tolva::test {

// A loaded machine, made on purpose: while it lives, every thread of a running program shares one
// processor with `crowd` processes that never rest, so the program gets a fraction of it. The busy
// processes are ended and the program's threads may run anywhere again when it goes.
class CrowdedProcessor {
 public:
  explicit CrowdedProcessor(pid_t program, int crowd = 3) : program_(program) {
    if (::sched_getaffinity(program, sizeof(before_), &before_) != 0) return;
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &before_)) ++cpu;
    if (cpu == CPU_SETSIZE) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (!pin(one)) return;
    for (int i = 0; i < crowd; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::sched_setaffinity(0, sizeof(one), &one);
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
      }
      if (pid > 0) busy_.push_back(pid);
    }
  }
  ~CrowdedProcessor() {
    for (pid_t pid : busy_) ::kill(pid, SIGKILL);
    for (pid_t pid : busy_) ::waitpid(pid, nullptr, 0);
    if (pinned_) pin(before_);
  }
  CrowdedProcessor(const CrowdedProcessor&) = delete;
  CrowdedProcessor& operator=(const CrowdedProcessor&) = delete;

  // Whether the crowd is in place (a machine that refuses affinity gets none).
  bool crowded() const { return pinned_ && !busy_.empty(); }

 private:
  // Every thread the program has now.
  bool pin(const cpu_set_t& set) {
    std::error_code ec;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(program_) + "/task", ec))
      any |= ::sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof(set), &set) == 0;
    pinned_ = pinned_ || any;
    return any;
  }

  pid_t program_;
  cpu_set_t before_{};
  bool pinned_ = false;
  std::vector<pid_t> busy_;
};

}  // namespace tolva::test
