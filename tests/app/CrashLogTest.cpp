/*
 * Checks the text and the file handling of crash records, first by calling CrashLog directly and
 * then by letting child processes die. The direct tests fix the layout that the death tests rely
 * on: a date of fixed width, the name and reason, the stack lines, and two newlines at the end. In
 * the death tests the handlers are installed inside the dying child, so the test process keeps its
 * own, and the log on disk is the only thing that carries the record back to the parent.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "OwnProbe.h"
#include "TempDir.h"
#include "app/CrashLog.h"
#include "core/Storage.h"

namespace tolva {
namespace {

// A file that is missing or cannot be opened reads as an empty string, so a record that was never
// written shows up in the checks on the text.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CrashLog, RecordFormat) {
  std::string reason = "gone";
  EXPECT_EQ(CrashLog::record(0, "std::runtime_error", &reason, {"a", "b"}),
            "1970-01-01 00:00:00 +0000 \xE2\x80\x94 std::runtime_error: gone\na\nb\n\n");
  EXPECT_EQ(CrashLog::record(1765716309, "X", nullptr, {}), "2025-12-14 12:45:09 +0000 \xE2\x80\x94 X: ?\n\n\n");
}

TEST(CrashLog, CreatesThenAppends) {
  test::TempDir dir;
  auto file = dir.path() / "deep" / "er" / "crash.log";
  CrashLog::append(file, "one\n\n");
  EXPECT_EQ(slurp(file), "one\n\n");
  CrashLog::append(file, "two\n\n");
  EXPECT_EQ(slurp(file), "one\n\ntwo\n\n");
}

// The handler's own date arithmetic agrees with the exception record's, leap days and centuries included.
TEST(CrashLog, SignalHeaderMatchesTheRecordFormat) {
  // An empty reason is passed on as a null pointer, which the record prints as "?". The SIGUSR1
  // case thus covers a signal with neither a name nor a reason of its own.
  struct Case {
    std::time_t when;
    int signal;
    std::string name;
    std::string reason;
  } cases[] = {
      {0, SIGSEGV, "SIGSEGV", "Segmentation fault"},
      {1765716309, SIGABRT, "SIGABRT", "Aborted"},
      {951782400, SIGBUS, "SIGBUS", "Bus error"},                    // 2000-02-29
      {951868799, SIGFPE, "SIGFPE", "Floating point exception"},     // 2000-03-01 23:59:59
      {4107542399, SIGILL, "SIGILL", "Illegal instruction"},         // 2100-02-28 23:59:59
      {1765716309, SIGTRAP, "SIGTRAP", "Trace/breakpoint trap"},
      {4107542400, SIGSEGV, "SIGSEGV", "Segmentation fault"},        // 2100-03-01, no leap day
      {1709164800, SIGUSR1, "signal " + std::to_string(SIGUSR1), ""},  // 2024-02-29
  };
  for (const auto& c : cases) {
    char out[192];
    std::size_t n = CrashLog::signalHeader(c.when, c.signal, out, sizeof out);
    std::string expected = CrashLog::record(c.when, c.name, c.reason.empty() ? nullptr : &c.reason, {});
    expected.resize(expected.size() - 2);  // the header line alone
    EXPECT_EQ(std::string(out, n), expected) << c.when;
  }
  // The date with its offset alone takes 25 characters, so no header can fit into 20.
  char tiny[20];
  EXPECT_EQ(CrashLog::signalHeader(0, SIGSEGV, tiny, sizeof tiny), 0u) << "a header that does not fit is not cut";
}

void throwAway() { throw std::runtime_error("the sky fell"); }

// The exception escapes a noexcept frame, so nothing above can catch it: the process terminates.
void dieWithException() noexcept {
  CrashLog::install();
  throwAway();
}

TEST(CrashLogDeathTest, UncaughtExceptionIsAppended) {
  test::ownProbe();
  auto file = CrashLog::file();
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "earlier\n\n"; }
  EXPECT_DEATH(dieWithException(), "");
  std::string text = slurp(file);
  ASSERT_EQ(text.rfind("earlier\n\n", 0), 0u) << "older records stay";
  ASSERT_GT(text.size(), 40u);
  // The earlier text is 9 bytes long. In the rest, the date and time fill 19 characters, which
  // puts the offset at 19.
  std::string record = text.substr(9);
  EXPECT_EQ(record.substr(19, 6), " +0000");
  EXPECT_NE(record.find(" \xE2\x80\x94 std::runtime_error: the sky fell\n"), std::string::npos) << record;
  EXPECT_EQ(record.substr(record.size() - 2), "\n\n");
  // An empty stack or a single frame gives three newlines in all, so a fourth proves at least two
  // stack lines.
  EXPECT_GT(std::count(record.begin(), record.end(), '\n'), 3) << "the stack follows the header";
  EXPECT_EQ(record.find("SIGABRT"), std::string::npos) << "the abort after the record is not a crash of its own";
}

void dieBySignal(int number) {
  CrashLog::install();
  raise(number);
}

TEST(CrashLogDeathTest, FatalSignalIsAppendedAndStillEndsTheProcess) {
  struct Case {
    int signal;
    std::string header;
  } cases[] = {
      {SIGSEGV, "SIGSEGV: Segmentation fault\n"},
      {SIGABRT, "SIGABRT: Aborted\n"},
      {SIGBUS, "SIGBUS: Bus error\n"},
      {SIGFPE, "SIGFPE: Floating point exception\n"},
      {SIGILL, "SIGILL: Illegal instruction\n"},
      {SIGTRAP, "SIGTRAP: Trace/breakpoint trap\n"},
  };
  test::ownProbe();
  auto file = CrashLog::file();
  std::error_code ec;
  // The first child starts with neither the log nor its folder and has to create both.
  std::filesystem::remove(file, ec);
  std::filesystem::remove_all(file.parent_path(), ec);
  std::string before;
  for (const auto& c : cases) {
    // The child must end by the very signal it raised; writing the record and then exiting
    // normally would fail here.
    EXPECT_EXIT(dieBySignal(c.signal), ::testing::KilledBySignal(c.signal), "") << c.header;
    std::string text = slurp(file);
    ASSERT_EQ(text.rfind(before, 0), 0u) << "older records stay";
    std::string record = text.substr(before.size());
    EXPECT_EQ(record.substr(19, 6), " +0000") << record;
    EXPECT_NE(record.find(" \xE2\x80\x94 " + c.header), std::string::npos) << record;
    EXPECT_EQ(record.substr(record.size() - 2), "\n\n");
    EXPECT_NE(record.substr(0, record.size() - 2).find("\n", record.find('\n') + 1), std::string::npos)
        << "the stack follows the header";
    before = text;
  }
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".new"));
}

}  // namespace
}  // namespace tolva
