#include <gtest/gtest.h>

#include <vector>

#include "pages/ProcessEnding.h"

using tolva::ProcessEnding;
using tolva::ProcessMemory;

namespace process_ending {

// Two groups of pages started in one process, told apart by address.
const int firstKin = 0, secondKin = 0;
const void* const kin = &firstKin;
const void* const otherKin = &secondKin;

ProcessEnding::Holder told(long pid, const void* of = kin) {
  return ProcessEnding::Holder{of, ProcessMemory::Identity{"pid:[1]", pid}, true, false};
}

ProcessEnding::Holder untold(const void* of = kin, bool started = true) {
  return ProcessEnding::Holder{of, std::nullopt, started, false};
}

ProcessEnding::Holder gone(ProcessEnding::Holder page) {
  page.gone = true;
  return page;
}

}  // namespace process_ending

// A going page ends the process it told when no page left lives in it, and a process still starting when
// none of its kin is left; never a process that already ended or a page never sent anywhere.
TEST(ProcessEnding, APageTakesItsProcessOnlyWhenNoOtherPageMayUseIt) {
  using namespace process_ending;
  struct Case {
    const char* what;
    ProcessEnding::Holder going;
    std::vector<ProcessEnding::Holder> others;
    bool ends;
  };
  const std::vector<Case> cases{
      {"alone", told(7), {}, true},
      {"beside pages of other processes", told(7, kin), {told(8, otherKin), untold(otherKin)}, true},
      {"a page left in its process", told(7, kin), {told(7, otherKin)}, false},
      {"its window left in its process", told(7), {told(7)}, false},
      {"only a page whose process ended is left in it", told(7), {gone(told(7))}, true},
      {"its kin moved to a process of their own", told(7), {told(8)}, true},
      {"its own process already ended", gone(told(7)), {}, false},
      {"still starting, alone", untold(), {told(8, otherKin)}, true},
      {"still starting, with its kin", untold(kin), {untold(kin)}, false},
      {"still starting, with kin that told", untold(kin), {told(7, kin)}, false},
      {"still starting, with kin whose process ended", untold(kin), {gone(told(7, kin))}, false},
      {"never sent anywhere", untold(kin, false), {}, false},
      {"ended before it told", gone(untold()), {}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessEnding::endsWith(c.going, c.others), c.ends) << c.what;
}
