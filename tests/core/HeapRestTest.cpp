#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/HeapRest.h"
#include "core/ManualClock.h"

namespace tolva {
namespace {

// The process's resident memory in MB.
double residentMB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Frame-sized blocks freed while busy stay in the heap for the next ones (no fresh pages); a quiet moment
// after the last sign of work hands them back to the system.
TEST(HeapRest, FreedFramesStayWhileBusyAndGoBackOnceQuiet) {
  HeapRest::configure();
  constexpr std::size_t frame = 3 * 1024 * 1024;
  std::vector<char*> frames;
  for (int i = 0; i < 16; ++i) {
    frames.push_back(static_cast<char*>(std::malloc(frame)));
    std::memset(frames.back(), i + 1, frame);
  }
  // A block above them keeps the heap's top in use, as a running program's heap always has.
  char* pin = static_cast<char*>(std::malloc(frame));
  ASSERT_GT(pin, frames.back());
  const double full = residentMB();
  for (char* f : frames) std::free(f);

  ManualClock clock;
  HeapRest rest(clock, 3.0);
  rest.busy();
  clock.advance(2.0);
  rest.busy();  // still busy: the quiet moment starts again
  clock.advance(2.0);
  EXPECT_GT(residentMB(), full - 8) << "freed frames were handed back while the program was busy";

  // The next frame reuses what the last one left.
  char* again = static_cast<char*>(std::malloc(frame));
  std::memset(again, 7, frame);
  EXPECT_LT(residentMB(), full + 2);
  std::free(again);

  clock.advance(1.5);
  EXPECT_LT(residentMB(), full - 40) << "the freed frames stayed after the quiet moment";
  std::free(pin);
}

}  // namespace
}  // namespace tolva
