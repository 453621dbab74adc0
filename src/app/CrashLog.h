#pragma once
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace tolva {

// Appends one plain-text record per uncaught exception or fatal signal to "crash.log" in the support folder.
// Records are never read back by the program; the file is never truncated.
struct CrashLog {
  // "2026-12-14 13:05:09 +0000 — std::runtime_error: reason\n<stack lines>\n\n"
  static std::string record(std::time_t when, const std::string& name, const std::string* reason,
                            const std::vector<std::string>& stack);
  // Appends to an existing file; creates the folder and the file when it is missing. Swallows every error.
  static void append(const std::filesystem::path& file, const std::string& record);
  static std::filesystem::path file();  // <support folder>/crash.log
  // The header line of a fatal signal's record ("<date> — SIGSEGV: Segmentation fault\n") written into
  // `out` without allocating, as a signal handler must. Returns its length; 0 when it does not fit.
  static std::size_t signalHeader(std::time_t when, int signal, char* out, std::size_t size);
  // Installs the terminate handler and the handlers of the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
  // SIGABRT): each logs, then the process ends as it would have without them.
  static void install();
};

}  // namespace tolva
