#pragma once
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace tolva {

// Appends one plain-text record per uncaught exception to "crash.log" in the support folder. Records are
// never read back by the program; the file is never truncated.
struct CrashLog {
  // "2026-12-14 13:05:09 +0000 — std::runtime_error: reason\n<stack lines>\n\n"
  static std::string record(std::time_t when, const std::string& name, const std::string* reason,
                            const std::vector<std::string>& stack);
  // Appends to an existing file; creates the folder and the file when it is missing. Swallows every error.
  static void append(const std::filesystem::path& file, const std::string& record);
  static std::filesystem::path file();  // <support folder>/crash.log
  // Installs the terminate handler: it logs the exception in flight, then ends the process as usual.
  static void install();
};

}  // namespace tolva
