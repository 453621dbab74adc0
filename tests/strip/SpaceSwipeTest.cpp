#include <gtest/gtest.h>

#include "browser/gestures/SpaceSwipe.h"
#include "core/ManualClock.h"

using namespace tolva;
using Phase = SpaceSwipe::Phase;

namespace {

struct FakeHost : SpaceSwipe::Host {
  bool spaces = true, side = true, hidden = false;
  int count = 3, position = 0, step = 0;
  double offset = 0, width = 232;
  std::vector<int> finished;
  bool usesSpaces() const override { return spaces; }
  bool sidebar() const override { return side; }
  double sideWidth() const override { return width; }
  bool tabListHidden() const override { return hidden; }
  int spaceCount() const override { return count; }
  int currentPosition() const override { return position; }
  void setOffset(double p, Slide how) override {
    offset = p;
    slide = how;
  }
  Slide slide = Slide::now;
  void setStep(int s) override { step = s; }
  void finishAt(int p) override {
    finished.push_back(p);
    position = p;
  }
};

struct Swipe : ::testing::Test {
  ManualClock clock;
  FakeHost host;
  SpaceSwipe swipe{clock};
  void SetUp() override { swipe.start(&host); }
  // A whole gesture: began with the first delta, changed for the rest, then ended.
  bool gesture(std::vector<std::pair<double, double>> deltas, Phase last = Phase::ended) {
    bool consumed = false;
    for (size_t i = 0; i < deltas.size(); ++i)
      consumed = swipe.handle({true, deltas[i].first, deltas[i].second, i == 0 ? Phase::began : Phase::changed});
    swipe.handle({true, 0, 0, last});
    return consumed;
  }
};

}  // namespace

TEST_F(Swipe, AxisDecision) {
  EXPECT_FALSE(swipe.handle({true, 5, 0, Phase::began}));  // undecided: passed on
  swipe.handle({true, 0, 0, Phase::ended});
  swipe.begin();
  EXPECT_FALSE(swipe.track(-10, 7));  // 10.5 is not less than 10: along
  EXPECT_EQ(swipe.axis(), SpaceSwipe::Axis::along);
  swipe.begin();
  EXPECT_TRUE(swipe.track(-10, 6));
  EXPECT_EQ(swipe.axis(), SpaceSwipe::Axis::across);
}

TEST_F(Swipe, ThresholdsCommitAndRubberBand) {
  host.position = 1;
  gesture({{-25, 0}, {-24.9, 0}});  // 49.9: springs back
  EXPECT_TRUE(host.finished.empty());
  EXPECT_EQ(host.offset, 0);
  gesture({{-25, 0}, {-25, 0}});  // exactly 50 commits forward
  EXPECT_EQ(host.step, 1);
  EXPECT_EQ(host.offset, -232);
  clock.advance(0.22);
  EXPECT_EQ(host.finished, std::vector<int>{2});
  EXPECT_EQ(host.offset, 0);

  clock.advance(1);
  host.position = 0;
  swipe.begin();
  swipe.track(40, 0);  // pulling before the first space is damped
  EXPECT_DOUBLE_EQ(host.offset, 10);
  swipe.end(false);
  EXPECT_EQ(host.offset, 0);
  EXPECT_EQ(host.finished.size(), 1u);

  // The strip: vertical is across, 31.2 commits, the slide is 52.
  host.side = false;
  host.position = 3;  // the card shows; swiping back commits to the last space
  gesture({{0, 31.2}});
  EXPECT_EQ(host.offset, 52);
  clock.advance(0.22);
  EXPECT_EQ(host.finished.back(), 2);
}

TEST_F(Swipe, RestingAfterCommitAndWheelBursts) {
  host.side = false;
  host.position = 1;
  swipe.commit(2, 1);
  clock.advance(0.3);
  EXPECT_TRUE(gesture({{0, -60}}));  // ignored while resting, but consumed
  clock.advance(0.22);
  EXPECT_EQ(host.finished, std::vector<int>{2});
  clock.advance(0.2);
  gesture({{0, 40}});
  clock.advance(0.22);
  EXPECT_EQ(host.finished.back(), 1);

  clock.advance(1);
  size_t before = host.finished.size();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(swipe.handle({false, 0, -1, Phase::none}));
    clock.advance(0.1);
  }
  clock.advance(0.3);
  EXPECT_EQ(host.finished.size(), before + 1);  // one step for the burst
  clock.advance(0.4);
  EXPECT_TRUE(swipe.handle({false, 0, -1, Phase::none}));
  clock.advance(0.3);
  EXPECT_EQ(host.finished.size(), before + 2);

  host.side = true;
  EXPECT_FALSE(swipe.handle({false, 0, -1, Phase::none}));  // never the wheel with the sidebar
}

TEST_F(Swipe, PassesOnWhenNotItsBusiness) {
  host.spaces = false;
  EXPECT_FALSE(swipe.handle({true, -60, 0, Phase::began}));
  host.spaces = true;
  host.hidden = true;
  EXPECT_FALSE(swipe.handle({true, -60, 0, Phase::began}));
  host.hidden = false;
  EXPECT_FALSE(swipe.handle({true, -60, 0, Phase::began, false, false}));  // began outside the tabs
  EXPECT_FALSE(swipe.handle({true, -60, 0, Phase::changed, false, true}));
  // Momentum after a space gesture is consumed; other momentum passes.
  EXPECT_FALSE(swipe.handle({true, -5, 0, Phase::none, true}));
  gesture({{-60, 0}});
  EXPECT_TRUE(swipe.handle({true, -5, 0, Phase::none, true}));
}

TEST(SpaceSwipeAdapter, GtkDeltasAreNaturalised) {
  auto e = SpaceSwipe::fromGtk(3, -4, true, Phase::changed, false, true);
  EXPECT_EQ(e.dx, -3);
  EXPECT_EQ(e.dy, 4);
}
