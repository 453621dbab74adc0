#include "app/CrashLog.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <typeinfo>

#include "core/AtomicFile.h"
#include "core/Storage.h"

namespace tolva {

namespace {

std::filesystem::path installedFile;
std::terminate_handler previous = nullptr;

struct Fatal {
  int number;
  const char* name;
  const char* reason;
};
constexpr Fatal fatals[] = {
    {SIGSEGV, "SIGSEGV", "Segmentation fault"}, {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating point exception"}, {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Aborted"},
    // GLib's fatal errors (g_error, and so WebKit's) end the process with a breakpoint trap.
    {SIGTRAP, "SIGTRAP", "Trace/breakpoint trap"},
};

// Everything the signal handler touches is prepared at install: inside it nothing may allocate.
constexpr std::size_t pathRoom = 4096;
char signalFile[pathRoom];
char signalDraft[pathRoom];
struct sigaction earlier[std::size(fatals)];
bool signalsInstalled = false;
alignas(16) char spareStack[64 * 1024];  // a stack overflow is logged from here

// Gives the signal back to the handling it had before ours.
void restoreEarlier(int number) {
  if (!signalsInstalled) return;
  for (std::size_t i = 0; i < std::size(fatals); ++i)
    if (fatals[i].number == number) sigaction(number, &earlier[i], nullptr);
}

void writeAll(int fd, const char* p, std::size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Creates every folder above the file named by `path` (edited in place and put back).
void makeFolders(char* path) {
  for (char* p = path + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    ::mkdir(path, 0700);
    *p = '/';
  }
}

void onFatal(int number) {
  int saved = errno;
  char header[192];
  std::size_t length = CrashLog::signalHeader(std::time(nullptr), number, header, sizeof header);
  void* frames[64];
  int count = backtrace(frames, 64);
  // Like append(): an existing file gets the record at its end; a missing one is written whole, then renamed.
  bool fresh = false;
  int fd = ::open(signalFile, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    makeFolders(signalDraft);
    fd = ::open(signalDraft, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    fresh = true;
  }
  if (fd >= 0) {
    writeAll(fd, header, length);
    if (count > 0) {
      backtrace_symbols_fd(frames, count, fd);  // one line each, each ending in a line feed
      writeAll(fd, "\n", 1);
    } else {
      writeAll(fd, "\n\n", 2);
    }
    ::close(fd);
    if (fresh) ::rename(signalDraft, signalFile);
  }
  // The signal is blocked while this runs: raised again, it reaches the earlier handling on return.
  restoreEarlier(number);
  errno = saved;
  raise(number);
}

void installSignals(const std::filesystem::path& file) {
  std::string path = file.string();
  std::string draft = path + ".new";
  if (signalsInstalled || draft.size() >= pathRoom) return;
  std::memcpy(signalFile, path.c_str(), path.size() + 1);
  std::memcpy(signalDraft, draft.c_str(), draft.size() + 1);
  // The first backtrace loads the unwinder, which allocates: do it now rather than in the handler.
  void* warm[2];
  backtrace(warm, 2);
  stack_t spare{};
  spare.ss_sp = spareStack;
  spare.ss_size = sizeof spareStack;
  sigaltstack(&spare, nullptr);
  struct sigaction mine{};
  mine.sa_handler = onFatal;
  sigemptyset(&mine.sa_mask);
  mine.sa_flags = SA_ONSTACK;
  for (std::size_t i = 0; i < std::size(fatals); ++i) sigaction(fatals[i].number, &mine, &earlier[i]);
  signalsInstalled = true;
}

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
  // The abort that follows is this record's end, not a crash of its own.
  restoreEarlier(SIGABRT);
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

std::size_t CrashLog::signalHeader(std::time_t when, int signal, char* out, std::size_t size) {
  std::size_t at = 0;
  bool fits = true;
  auto put = [&](const char* text) {
    for (; *text; ++text) {
      if (at + 1 >= size) {
        fits = false;
        return;
      }
      out[at++] = *text;
    }
  };
  auto number = [&](long long value, int width) {
    char digits[24];
    int n = 0;
    bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
      digits[n++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest > 0 && n < 20);
    while (n < width) digits[n++] = '0';
    char text[26];
    int k = 0;
    if (negative) text[k++] = '-';
    while (n > 0) text[k++] = digits[--n];
    text[k] = '\0';
    put(text);
  };
  // The UTC calendar date by arithmetic: gmtime and strftime are not safe inside a signal handler.
  long long seconds = when;
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  long long z = days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long dayOfEra = z - era * 146097;
  long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  long long shifted = (5 * dayOfYear + 2) / 153;
  long long day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  long long month = shifted < 10 ? shifted + 3 : shifted - 9;
  long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  number(year, 4);
  put("-");
  number(month, 2);
  put("-");
  number(day, 2);
  put(" ");
  number(rest / 3600, 2);
  put(":");
  number(rest / 60 % 60, 2);
  put(":");
  number(rest % 60, 2);
  put(" +0000 \u2014 ");
  const Fatal* fatal = nullptr;
  for (const auto& f : fatals)
    if (f.number == signal) fatal = &f;
  if (fatal) {
    put(fatal->name);
  } else {
    put("signal ");
    number(signal, 1);
  }
  put(": ");
  put(fatal ? fatal->reason : "?");
  put("\n");
  if (!fits) return 0;
  out[at] = '\0';
  return at;
}

void CrashLog::install() {
  installedFile = file();
  std::terminate_handler mine = &onTerminate;
  std::terminate_handler old = std::set_terminate(mine);
  if (old != mine) previous = old;
  installSignals(installedFile);
}

}  // namespace tolva
