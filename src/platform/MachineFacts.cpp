/*
 * Gathers the machine's facts by asking the system calls first and then parsing two /proc texts.
 * The parsing takes text rather than paths, so read() only has to fetch the files and hand them
 * on. A source that fails leaves an empty string, an unset optional or a fallback number, and the
 * other facts are still filled in.
 */
#include "platform/MachineFacts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace tolva {

namespace {

std::string_view trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  // One character to keep was found above, so this search cannot fail. For " a b\r" begin is 1 and
  // end is 3, which keeps "a b".
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The value of the first "key: value" line whose key is `key`; none when no line has it.
std::optional<std::string_view> valueOf(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline empties the text, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (trim(line.substr(0, colon)) == key) return trim(line.substr(colon + 1));
  }
  return std::nullopt;
}

// "16318412 kB" as bytes; the kernel gives every size of this file in kB.
std::optional<double> kilobytes(std::string_view value) {
  std::uint64_t amount = 0;
  // from_chars skips no leading spaces, so the value must come trimmed, as valueOf gives it. A
  // number too large for 64 bits is an error and gives none. "16318412 kB" becomes 16710053888
  // bytes.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
  if (error != std::errc() || end == value.data()) return std::nullopt;
  const std::string_view unit = trim(value.substr(static_cast<std::size_t>(end - value.data())));
  if (unit != "kB") return std::nullopt;
  return static_cast<double>(amount) * 1024.0;
}

// A file that cannot be opened gives an empty text, in which the parsers find nothing.
std::string fileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string MachineFacts::modelIn(std::string_view cpuinfo) {
  // The order is the preference: a later key counts only when the earlier ones are missing or
  // empty.
  for (const char* key : {"model name", "Hardware", "cpu model"})
    if (auto value = valueOf(cpuinfo, key); value && !value->empty()) return std::string(*value);
  return "";
}

MachineFacts::Memory MachineFacts::memoryIn(std::string_view meminfo) {
  Memory memory;
  if (auto total = valueOf(meminfo, "MemTotal")) memory.total = kilobytes(*total);
  if (auto available = valueOf(meminfo, "MemAvailable")) memory.available = kilobytes(*available);
  return memory;
}

MachineFacts MachineFacts::read() {
  MachineFacts facts;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  facts.processors = online > 0 ? static_cast<int>(online) : 1;
  struct utsname names {};
  if (uname(&names) == 0) facts.arch = names.machine;
  facts.model = modelIn(fileText("/proc/cpuinfo"));
  const Memory memory = memoryIn(fileText("/proc/meminfo"));
  if (memory.total) {
    facts.memoryBytes = *memory.total;
  } else {
    // Multiplied as doubles, so the product cannot overflow a long. When either number is
    // unavailable, memoryBytes stays 0.
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) facts.memoryBytes = static_cast<double>(pages) * static_cast<double>(size);
  }
  facts.availableBytes = memory.available;
  return facts;
}

}  // namespace tolva
