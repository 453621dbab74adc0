#include "app/CrashLog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "core/AtomicFile.h"
#include "core/Storage.h"

namespace tolva {

namespace {

std::filesystem::path installedFile;
std::terminate_handler previous = nullptr;

std::string demangled(const char* name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && readable) ? readable : name;
  std::free(readable);
  return out;
}

std::vector<std::string> stackLines() {
  void* frames[64];
  int count = backtrace(frames, 64);
  std::vector<std::string> lines;
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) return lines;
  for (int i = 0; i < count; ++i) lines.emplace_back(symbols[i]);
  std::free(symbols);
  return lines;
}

void onTerminate() {
  std::string name = "std::terminate";
  std::string reason;
  bool hasReason = false;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      name = demangled(typeid(e).name());
      reason = e.what();
      hasReason = true;
    } catch (...) {
      std::type_info* type = abi::__cxa_current_exception_type();
      name = type ? demangled(type->name()) : "unknown exception";
    }
  }
  CrashLog::append(installedFile, CrashLog::record(std::time(nullptr), name, hasReason ? &reason : nullptr,
                                                   stackLines()));
  if (previous) previous();
  std::abort();
}

}  // namespace

std::string CrashLog::record(std::time_t when, const std::string& name, const std::string* reason,
                             const std::vector<std::string>& stack) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char date[40];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &utc);
  std::string out = std::string(date) + " \u2014 " + name + ": " + (reason ? *reason : "?") + "\n";
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += "\n";
    out += stack[i];
  }
  out += "\n\n";
  return out;
}

void CrashLog::append(const std::filesystem::path& file, const std::string& record) {
  if (file.empty()) return;
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0) {
    const char* p = record.data();
    size_t left = record.size();
    while (left > 0) {
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fd);
    return;
  }
  if (errno != ENOENT) return;  // there but not writable: leave what is there alone
  AtomicFile::ensureFolder(file.parent_path());
  AtomicFile::write(file, record);
}

std::filesystem::path CrashLog::file() { return Storage::supportFolder() / "crash.log"; }

void CrashLog::install() {
  installedFile = file();
  std::terminate_handler mine = &onTerminate;
  std::terminate_handler old = std::set_terminate(mine);
  if (old != mine) previous = old;
}

}  // namespace tolva
