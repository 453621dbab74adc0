#include <gtest/gtest.h>

#include "pages/DisplaySlots.h"

using tolva::DisplaySlots;

namespace {

// The X server's client limit follows from the id bits it leaves each client: X.Org's -maxclients values
// and what a mask of no sense gives.
TEST(DisplaySlots, TheClientLimitFollowsTheResourceMask) {
  struct Case {
    unsigned long mask;
    std::optional<std::size_t> limit;
  };
  for (const auto& c : {Case{0x1FFFFF, 256}, Case{0x7FFFFF, 64}, Case{0x0FFFFF, 512}, Case{0x03FFFF, 2048},
                        Case{0, std::nullopt}, Case{0xFFFFFFFF, std::nullopt}})
    EXPECT_EQ(DisplaySlots::limitFor(c.mask), c.limit) << std::hex << c.mask;
}

// A page's process needs one connection and one more stays free for the program itself.
TEST(DisplaySlots, RoomLeavesOneSpareBesideThePage) {
  EXPECT_TRUE(DisplaySlots::room(0, 256));
  EXPECT_TRUE(DisplaySlots::room(254, 256));
  EXPECT_FALSE(DisplaySlots::room(255, 256));
  EXPECT_FALSE(DisplaySlots::room(256, 256));
  EXPECT_FALSE(DisplaySlots::room(300, 256));
}

}  // namespace
