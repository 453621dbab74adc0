#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "LiveTolva.h"

using tolva::test::LiveTolva;

namespace {

// The real program ended by a fatal signal, as GLib's fatal errors (a trap) and aborts end it: the crash
// log holds the signal's record and the program still dies of that signal.
TEST(FatalSignals, EndTheRealProgramAndAreWrittenToTheCrashLog) {
  for (const auto& [number, header] : {std::pair{SIGTRAP, "SIGTRAP: Trace/breakpoint trap"},
                                       std::pair{SIGABRT, "SIGABRT: Aborted"}}) {
    LiveTolva tolva(LiveTolva::probeFor("fatal" + std::to_string(number) + "-"));
    ASSERT_TRUE(tolva.ready());
    ASSERT_EQ(::kill(tolva.run.pid, number), 0);
    ASSERT_TRUE(tolva.until([&] { return !tolva.run.alive(); }, 30)) << header;
    EXPECT_TRUE(WIFSIGNALED(tolva.run.exitStatus) && WTERMSIG(tolva.run.exitStatus) == number)
        << "wait status " << tolva.run.exitStatus;
    const std::string log = tolva.crashLog();
    EXPECT_NE(log.find(header), std::string::npos) << log;
  }
}

}  // namespace
