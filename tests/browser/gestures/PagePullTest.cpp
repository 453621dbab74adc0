#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "browser/gestures/PagePull.h"
#include "core/ManualClock.h"

using namespace tolva;

namespace {

// A page with history both ways that records where it went and every indicator state.
struct Pulled : PagePull::Host {
  bool back = true, forward = true;
  std::vector<std::string> went;
  std::vector<std::optional<PagePull::Pull>> shown;
  bool canGo(bool toBack) const override { return toBack ? back : forward; }
  void go(bool toBack) override { went.push_back(toBack ? "back" : "forward"); }
  void show(const std::optional<PagePull::Pull>& pull) override { shown.push_back(pull); }
};

using P = PagePull::Phase;

// One gesture: began, `moves` each after `gap` seconds, an optional page answer after the first move,
// then ended.
struct Gesture {
  std::vector<std::pair<double, double>> moves;  // natural dx, dy
  double gap = 0.02;
  std::optional<bool> answer;
};

}  // namespace

TEST(PagePull, WhatAGestureDoes) {
  struct Row {
    const char* name;
    Gesture gesture;
    bool hasBack, hasForward;
    std::vector<std::string> went;
    bool everShown;
  };
  std::vector<Row> rows = {
      {"armed pull towards back", {{{10, 0}, {30, 0}, {40, 0}}, 0.1, std::nullopt}, true, true, {"back"}, true},
      {"armed pull towards forward", {{{-10, 0}, {-40, 0}, {-40, 0}}, 0.1, std::nullopt}, true, true, {"forward"},
       true},
      {"no history that way: spent at once", {{{10, 0}, {40, 0}, {40, 0}}, 0.1, std::nullopt}, false, true, {},
       false},
      {"mostly vertical: the page just scrolls", {{{6, 5}, {40, 31}, {40, 31}}, 0.1, std::nullopt}, true, true, {},
       false},
      {"short and slow: dropped", {{{10, 0}, {20, 0}, {10, 0}}, 0.15, std::nullopt}, true, true, {}, true},
      {"short flick after a free answer", {{{10, 0}, {25, 0}}, 0.02, true}, true, true, {"back"}, true},
      {"the page takes it", {{{10, 0}, {40, 0}, {40, 0}}, 0.1, false}, true, true, {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ManualClock clock;
    Pulled page;
    page.back = row.hasBack;
    page.forward = row.hasForward;
    PagePull pull(page, clock);
    pull.handle({true, 0, 0, P::began, false});
    bool first = true;
    for (auto [dx, dy] : row.gesture.moves) {
      pull.handle({true, dx, dy, P::changed, false});
      if (first && row.gesture.answer) pull.answer(*row.gesture.answer);
      first = false;
      clock.advance(row.gesture.gap);
    }
    pull.handle({true, 0, 0, P::ended, false});
    EXPECT_EQ(page.went, row.went);
    bool shown = false;
    for (const auto& s : page.shown) shown = shown || s.has_value();
    EXPECT_EQ(shown, row.everShown);
    clock.advance(PagePull::goingSeconds + 0.01);
    EXPECT_FALSE(pull.shown());
  }
}

TEST(PagePull, ArmingFollowsTheTravelBothWays) {
  ManualClock clock;
  Pulled page;
  PagePull pull(page, clock);
  pull.handle({true, 0, 0, P::began, false});
  pull.handle({true, 10, 0, P::changed, false});
  pull.answer(true);
  std::vector<bool> armed;
  for (double dx : {30.0, 40.0, -20.0, 30.0}) {
    pull.handle({true, dx, 0, P::changed, false});
    ASSERT_TRUE(pull.shown());
    armed.push_back(pull.shown()->armed);
  }
  EXPECT_EQ(armed, (std::vector<bool>{false, true, false, true}));
  // Momentum after the fingers lift neither moves nor ends the pull.
  pull.handle({true, 200, 0, P::changed, true});
  pull.handle({true, 0, 0, P::ended, true});
  EXPECT_EQ(pull.shown()->travel, 90);
  EXPECT_TRUE(page.went.empty());
  pull.handle({true, 0, 0, P::ended, false});
  EXPECT_EQ(page.went, (std::vector<std::string>{"back"}));
  EXPECT_TRUE(pull.shown()->going);
  // A new gesture within the going time removes the indicator at once.
  pull.handle({true, 0, 0, P::began, false});
  EXPECT_FALSE(pull.shown());
}

TEST(PagePull, WheelNotchesMakeOnePullEndedByQuiet) {
  struct Row {
    std::vector<double> notches;  // GTK's dx per notch
    std::vector<std::string> went;
  };
  // GTK gives -1 for a notch to the left, which pulls towards back.
  std::vector<Row> rows = {{{-1, -1}, {"back"}}, {{1, 1}, {"forward"}}, {{-1}, {}}, {{-1, 1}, {}}};
  for (const auto& row : rows) {
    ManualClock clock;
    Pulled page;
    PagePull pull(page, clock);
    for (double notch : row.notches) {
      pull.handle(PagePull::fromGtk(notch, 0, false, P::other));
      clock.advance(0.05);
    }
    EXPECT_TRUE(page.went.empty());
    clock.advance(PagePull::burstGap);
    EXPECT_EQ(page.went, row.went) << row.notches.size();
  }
}

// The disc: at rest 10 in from its edge at 0.86 with an empty ring and a faint arrow; the ring closed and the
// arrow solid from 110 on, nearing 40 in; going, it grows to 1.08, moves 12 further in and fades out.
TEST(PagePull, DiscLookFollowsTheTravel) {
  struct Case {
    bool back;
    double travel, going;
    double progress, scale, opacity, arrow, offset;
  } cases[] = {
      {true, 0, 0, 0, 0.86, 1, 0.4, 10},
      {false, 0, 0, 0, 0.86, 1, 0.4, -10},
      {true, 55, 0, 0.5, 0.93, 1, 0.7, 10 + 30 * (1 - std::exp(-0.5))},
      {true, 110, 0, 1, 1, 1, 1, 10 + 30 * (1 - std::exp(-1.0))},
      {false, 400, 0, 1, 1, 1, 1, -(10 + 30 * (1 - std::exp(-400.0 / 110)))},
      {true, 110, 1, 1, 1.08, 0, 1, 22 + 30 * (1 - std::exp(-1.0))},
      {true, 110, 0.5, 1, 1.04, 0.5, 1, 16 + 30 * (1 - std::exp(-1.0))},
  };
  for (const auto& c : cases) {
    const auto look = PagePull::discLook(PagePull::Pull{c.back, c.travel, false, c.going > 0}, c.going);
    EXPECT_NEAR(look.progress, c.progress, 1e-9) << c.travel;
    EXPECT_NEAR(look.scale, c.scale, 1e-9) << c.travel;
    EXPECT_NEAR(look.opacity, c.opacity, 1e-9) << c.travel;
    EXPECT_NEAR(look.arrowOpacity, c.arrow, 1e-9) << c.travel;
    EXPECT_NEAR(look.offset, c.offset, 1e-9) << c.travel;
  }
  // Being armed does not change the look.
  const auto armed = PagePull::discLook(PagePull::Pull{true, 80, true, false}, 0);
  const auto unarmed = PagePull::discLook(PagePull::Pull{true, 80, false, false}, 0);
  EXPECT_EQ(armed.scale, unarmed.scale);
  EXPECT_EQ(armed.offset, unarmed.offset);
}
