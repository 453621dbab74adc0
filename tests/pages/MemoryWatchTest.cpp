#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "pages/MemoryWatch.h"
#include "pages/WebContext.h"
#include "platform/ProcessMemory.h"

using tolva::MemoryWatch;
using tolva::ProcessMemory;
using tolva::WebContext;

namespace {
constexpr double GB = 1024.0 * 1024 * 1024;
}

// A process is stopped over the limit; under it only when the machine is nearly out of memory, and then
// only the largest one past a page's usual size.
TEST(MemoryWatch, StopsWhatGoesOverTheLimitOrStarvesTheMachine) {
  struct Case {
    const char* what;
    std::vector<double> bytes;
    MemoryWatch::Machine machine;
    std::vector<std::size_t> stopped;
  };
  const MemoryWatch::Machine roomy{16 * GB, 8 * GB}, scarce{16 * GB, 0.5 * GB}, silent{};
  const std::vector<Case> cases{
      {"all under the limit", {0.2 * GB, 1.5 * GB}, roomy, {}},
      {"one over the limit", {0.2 * GB, 2.5 * GB}, roomy, {1}},
      {"two over the limit", {3 * GB, 0.1 * GB, 2.1 * GB}, roomy, {0, 2}},
      {"a starved machine loses its largest page", {1.2 * GB, 1.8 * GB, 0.3 * GB}, scarce, {1}},
      {"small pages stay even on a starved machine", {0.3 * GB, 0.9 * GB}, scarce, {}},
      {"a machine that does not tell", {1.8 * GB}, silent, {}},
      {"no pages", {}, scarce, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(MemoryWatch::toStop(c.bytes, 2 * GB, c.machine), c.stopped) << c.what;
}

// The default leaves most of the machine to the rest.
TEST(MemoryWatch, DefaultLimitIsAQuarterOfTheMachineWithinBounds) {
  EXPECT_EQ(WebContext::limitFor(std::nullopt), 1024u);
  EXPECT_EQ(WebContext::limitFor(2 * GB), 1024u);
  EXPECT_EQ(WebContext::limitFor(8 * GB), 2048u);
  EXPECT_EQ(WebContext::limitFor(23 * GB), 4096u);
  EXPECT_EQ(WebContext::limitFor(64 * GB), 4096u);
}

TEST(ProcessMemory, ReadsPrivateBytesAndInnerPid) {
  const char* status =
      "Name:\tWebKitWebProces\nNSpid:\t48211\t2\nVmRSS:\t  900000 kB\nRssAnon:\t  700000 kB\n"
      "RssFile:\t  200000 kB\nVmSwap:\t   1000 kB\n";
  EXPECT_EQ(ProcessMemory::bytesIn(status), 701000.0 * 1024);
  EXPECT_EQ(ProcessMemory::innerPidIn(status), 2);
  EXPECT_EQ(ProcessMemory::innerPidIn("NSpid:\t77\n"), 77);
  EXPECT_EQ(ProcessMemory::bytesIn("Name:\tx\nVmRSS:\t5 kB\n"), std::nullopt) << "no RssAnon line";
  EXPECT_EQ(ProcessMemory::bytesIn("RssAnon:\t8 kB\n"), 8.0 * 1024) << "no swap line";
}

// This process is no descendant of itself; its own memory reads.
TEST(ProcessMemory, FindsOnlyDescendants) {
  EXPECT_EQ(ProcessMemory::find(ProcessMemory::own()), std::nullopt);
  auto bytes = ProcessMemory::bytes(getpid());
  ASSERT_TRUE(bytes);
  EXPECT_GT(*bytes, 0);
}

// A child is found, found again from what was found before, and not once it has ended.
TEST(ProcessMemory, FindsAChildUntilItEnds) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  const ProcessMemory::Identity identity{ProcessMemory::own().pidNamespace, static_cast<long>(child)};
  EXPECT_EQ(ProcessMemory::find(identity), child);
  EXPECT_EQ(ProcessMemory::find(identity), child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(ProcessMemory::find(identity), std::nullopt);
}
