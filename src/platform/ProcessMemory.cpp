#include "platform/ProcessMemory.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

namespace tolva {

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string linkOf(const std::filesystem::path& path) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(path, error);
  return error ? std::string() : target.string();
}

// The value part of a "Name:\t…" line of a status text; empty when the line is missing.
std::string_view lineValue(std::string_view status, std::string_view name) {
  std::size_t at = 0;
  while (at < status.size()) {
    std::size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':')
      return line.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

// The numbers of a value, in order ("  123 kB" gives 123; "4 5 6" gives all three).
std::vector<long> numbersIn(std::string_view text) {
  std::vector<long> out;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    while (at < end && (*at < '0' || *at > '9')) ++at;
    long value = 0;
    auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) break;
    out.push_back(value);
    at = next;
  }
  return out;
}

// The parent of a process from its stat line; the name in brackets may hold spaces and brackets itself.
std::optional<pid_t> parentOf(const std::filesystem::path& folder) {
  std::string line = readAll(folder / "stat");
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 4 > line.size()) return std::nullopt;
  auto numbers = numbersIn(std::string_view(line).substr(close + 4));
  if (numbers.empty()) return std::nullopt;
  return static_cast<pid_t>(numbers.front());
}

}  // namespace

std::optional<double> ProcessMemory::bytesIn(std::string_view status) {
  auto anon = numbersIn(lineValue(status, "RssAnon"));
  if (anon.empty()) return std::nullopt;
  auto swap = numbersIn(lineValue(status, "VmSwap"));
  return (double(anon.front()) + (swap.empty() ? 0.0 : double(swap.front()))) * 1024.0;
}

std::optional<long> ProcessMemory::innerPidIn(std::string_view status) {
  auto pids = numbersIn(lineValue(status, "NSpid"));
  if (pids.empty()) return std::nullopt;
  return pids.back();
}

ProcessMemory::Identity ProcessMemory::own() { return {linkOf("/proc/self/ns/pid"), static_cast<long>(getpid())}; }

std::optional<double> ProcessMemory::bytes(pid_t pid) {
  return bytesIn(readAll(std::filesystem::path("/proc") / std::to_string(pid) / "status"));
}

namespace {

// Whether pid is, right now, the descendant of self that calls itself identity.
bool answersFor(pid_t pid, const ProcessMemory::Identity& identity, pid_t self) {
  const std::filesystem::path folder = std::filesystem::path("/proc") / std::to_string(pid);
  if (linkOf(folder / "ns" / "pid") != identity.pidNamespace) return false;
  if (ProcessMemory::innerPidIn(readAll(folder / "status")) != identity.pid) return false;
  std::optional<pid_t> up = parentOf(folder);
  for (int depth = 0; up && *up > 1 && depth < 64; ++depth) {
    if (*up == self) return true;
    up = parentOf(std::filesystem::path("/proc") / std::to_string(*up));
  }
  return false;
}

}  // namespace

std::optional<pid_t> ProcessMemory::find(const Identity& identity) {
  const pid_t self = getpid();
  // A page's process is asked for again and again (the memory watch, every report on its tab): walking all
  // of /proc each time costs milliseconds on a busy machine, checking the last answer a few small reads.
  static std::mutex lock;
  static std::map<Identity, pid_t> known;
  {
    std::lock_guard hold(lock);
    if (auto last = known.find(identity); last != known.end()) {
      if (answersFor(last->second, identity, self)) return last->second;
      known.erase(last);
    }
  }
  auto found = scan(identity, self);
  if (found) {
    std::lock_guard hold(lock);
    // Only a few pages' processes live at once; forget the lot rather than keep the ended ones.
    if (known.size() > 256) known.clear();
    known[identity] = *found;
  }
  return found;
}

std::optional<pid_t> ProcessMemory::scan(const Identity& identity, pid_t self) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Only our own descendants: another program's process never answers for one of ours.
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (answersFor(pid, identity, self)) return pid;
  }
  return std::nullopt;
}

}  // namespace tolva
