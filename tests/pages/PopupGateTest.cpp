/*
 * Drives a bare PopupGate without any page: userActed() grants one window, mayOpen(false) spends
 * that grant, and mayOpen(true) agrees without touching it. Two acts in a row still leave a single
 * grant.
 */
#include <gtest/gtest.h>

#include "pages/PopupGate.h"

using tolva::PopupGate;

TEST(PopupGate, OneGestureOpensOneWindow) {
  PopupGate gate;
  EXPECT_FALSE(gate.mayOpen(false)) << "no gesture, no window";
  gate.userActed();
  EXPECT_TRUE(gate.mayOpen(false));
  EXPECT_FALSE(gate.mayOpen(false)) << "the second window of the same click is refused";
  gate.userActed();
  gate.userActed();
  EXPECT_TRUE(gate.mayOpen(false));
  EXPECT_FALSE(gate.mayOpen(false)) << "gestures do not pile up";
}

TEST(PopupGate, PagesAllowedToOpenWindowsAreNotCounted) {
  PopupGate gate;
  EXPECT_TRUE(gate.mayOpen(true));
  EXPECT_TRUE(gate.mayOpen(true));
  gate.userActed();
  EXPECT_TRUE(gate.mayOpen(true));
  EXPECT_TRUE(gate.mayOpen(false)) << "an automatic window leaves the gesture's one in place";
}
