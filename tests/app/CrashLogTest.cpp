#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TempDir.h"
#include "app/CrashLog.h"
#include "core/Storage.h"

namespace tolva {
namespace {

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

void throwAway() { throw std::runtime_error("the sky fell"); }

// The exception escapes a noexcept frame, so nothing above can catch it: the process terminates.
void dieWithException() noexcept {
  CrashLog::install();
  throwAway();
}

TEST(CrashLogDeathTest, UncaughtExceptionIsAppended) {
  auto file = CrashLog::file();
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file) << "earlier\n\n"; }
  EXPECT_DEATH(dieWithException(), "");
  std::string text = slurp(file);
  ASSERT_EQ(text.rfind("earlier\n\n", 0), 0u) << "older records stay";
  ASSERT_GT(text.size(), 40u);
  std::string record = text.substr(9);
  EXPECT_EQ(record.substr(19, 6), " +0000");
  EXPECT_NE(record.find(" \xE2\x80\x94 std::runtime_error: the sky fell\n"), std::string::npos) << record;
  EXPECT_EQ(record.substr(record.size() - 2), "\n\n");
  EXPECT_GT(std::count(record.begin(), record.end(), '\n'), 3) << "the stack follows the header";
}

}  // namespace
}  // namespace tolva
