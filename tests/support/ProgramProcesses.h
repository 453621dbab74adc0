#pragma once
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tolva::test {

// The processes a running program started, at any depth, whose name (as the kernel shortens it) starts
// with `prefix`: its web processes ("WebKitWebProces"), its network process ("WebKitNetwork").
inline std::vector<pid_t> descendantsNamed(pid_t program, const std::string& prefix) {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    const pid_t pid = std::stoi(name);
    parents[pid] = parent;
    names[pid] = line.substr(open + 1, close - open - 1);
  }
  std::vector<pid_t> out;
  for (const auto& [pid, name] : names) {
    if (name.rfind(prefix, 0) != 0) continue;
    for (pid_t up = parents[pid]; up > 1; up = parents.count(up) ? parents[up] : 0)
      if (up == program) {
        out.push_back(pid);
        break;
      }
  }
  return out;
}

// The files the process has mapped, each path once, one a line.
inline std::string mappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    const auto at = line.find('/');
    if (at == std::string::npos) continue;
    const std::string path = line.substr(at) + "\n";
    if (found.find(path) == std::string::npos) found += path;
  }
  return found;
}

}  // namespace tolva::test
