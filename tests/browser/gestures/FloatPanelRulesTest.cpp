// The floating panel's decisions, without a window: where it goes, how it resizes and scales, when a
// flick throws it and where to, and which sites float a video by themselves.
#include <gtest/gtest.h>

#include "browser/gestures/FloatGeometry.h"
#include "browser/gestures/FloatGestures.h"
#include "browser/gestures/VideoSites.h"

namespace tolva {
namespace {

using Rect = FloatGeometry::Rect;
using Point = FloatGeometry::Point;
using Toss = FloatGestures::Toss;

// Plain numbers go in and plain answers come out, so no window or event loop is needed.
// FloatGeometry is called only through static functions that get what they need as arguments.
// FloatGestures adds up movement from one call to the next, so a gesture that must start clean
// gets a new object. The two meet in the panel: a pinch step from FloatGestures multiplies the
// width given to resized, and a flick's Toss has the form whose x and y tossTarget takes. This
// rectangle is the first screen for saved frames and the only one for throws.
const Rect screen{0, 0, 1920, 1080};

TEST(FloatGeometry, FirstPlaceIsTheBottomRightCornerInsideTheMargin) {
  const Rect visible{0, 30, 1920, 1050};  // a bar along the top
  const Rect frame = FloatGeometry::defaultFrame(visible);
  EXPECT_EQ(frame.width, 440);
  // 9/16 of 440 is 247.5, and the whole number below it is expected. With the margins this puts
  // the frame at x 1920 - 24 - 440 = 1456 and y 1080 - 24 - 247 = 809.
  EXPECT_EQ(frame.height, 247);
  EXPECT_EQ(visible.right() - frame.right(), 24);
  EXPECT_EQ(visible.bottom() - frame.bottom(), 24);
}

TEST(FloatGeometry, ASavedFrameCountsOnlyWhenMostlyOnAScreen) {
  // The second screen starts where the first ends, at x 1920, and reaches to 3200, so x alone
  // decides how a frame is shared between them.
  const std::vector<Rect> screens = {screen, {1920, 0, 1280, 1024}};
  struct Case {
    const char* what;
    std::string text;
    bool kept;
  };
  // The text is x, y, width and height. From 1627 the first screen holds 293 of 440, about 67 %,
  // which is enough; from 1700 each holds 220, or 50 %; from 3068 only 132, or 30 %, is left
  // before 3200. A width of exactly 100 is already refused.
  const std::vector<Case> cases = {
      {"well inside", "100 100 440 247", true},
      {"on the second screen", "2000 500 440 247", true},
      {"half on each screen", "1700 100 440 247", false},  // neither holds 60 %
      {"two thirds on the first", "1627 100 440 247", true},
      {"70 % off the right edge", "3068 100 440 247", false},
      {"too narrow", "100 100 90 50", false},
      {"exactly 100 wide", "100 100 100 56", false},
      {"nothing saved", "", false},
      {"garbled", "left top wide", false},
  };
  for (const auto& c : cases) {
    auto frame = FloatGeometry::savedFrame(c.text, screens);
    EXPECT_EQ(frame.has_value(), c.kept) << c.what;
  }
  EXPECT_FALSE(FloatGeometry::savedFrame("100 100 440 247", {}).has_value()) << "no screen at all";
  // Halves and quarters have exact binary forms, so after the trip through text the frame can be
  // compared for equality.
  auto back = FloatGeometry::parseFrame(FloatGeometry::frameText({12.5, 40, 500, 280.75}));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (Rect{12.5, 40, 500, 280.75}));
}

TEST(FloatGeometry, TheGripResizesWithinLimitsAndKeepsTheTopLeftCorner) {
  const Rect from{500, 300, 440, 247};
  // The limit is 85 % of the screen's width: 0.85 * 1920 = 1632. Without a screen it is 1360,
  // which is what a width of 1600 would give.
  const double limit = FloatGeometry::widthLimit(1920.0);
  EXPECT_DOUBLE_EQ(limit, 1632);
  EXPECT_EQ(FloatGeometry::widthLimit(std::nullopt), 1360);
  struct Case {
    double width;
    double expectedWidth;
  };
  // 600 lies within the limits and is taken as it is, 100 is raised to the minimum of 260, 5000 is
  // cut to the limit, and 440 changes nothing.
  for (const Case& c : std::vector<Case>{{600, 600}, {100, 260}, {5000, 1632}, {440, 440}}) {
    // Without a pointer the top left corner is the fixed point. The height follows the proportions
    // of the old frame, so it must be worked out from the limited width and not from the one asked
    // for.
    const Rect to = FloatGeometry::resized(c.width, from, std::nullopt, limit);
    EXPECT_DOUBLE_EQ(to.width, c.expectedWidth) << c.width;
    EXPECT_NEAR(to.height, c.expectedWidth * 247 / 440, 1e-9) << c.width;
    EXPECT_EQ(to.x, from.x);
    EXPECT_EQ(to.y, from.y);
  }
  EXPECT_NEAR(FloatGeometry::resized(100, from, std::nullopt, limit).height, 145.9, 0.1);
}

TEST(FloatGeometry, APinchScalesAroundThePointerInStepsAboveTwoPercent) {
  FloatGestures gestures;
  EXPECT_FALSE(gestures.pinch(0.01, true).has_value());
  EXPECT_FALSE(gestures.pinch(0.005, false).has_value());
  // 0.01 and 0.005 were held back but not lost: with this 0.01 they pass 0.02, and the step
  // returned is 1 plus the whole sum.
  auto step = gestures.pinch(0.01, false);  // 0.025 in all
  ASSERT_TRUE(step.has_value());
  EXPECT_NEAR(*step, 1.025, 1e-12);
  EXPECT_FALSE(gestures.pinch(-0.015, false).has_value()) << "the sum starts again after a step";

  FloatGestures fresh;
  // A first event that is large enough gives its step at once, without waiting for a second one.
  auto grow = fresh.pinch(0.03, true);
  ASSERT_TRUE(grow.has_value());
  const Rect from{100, 100, 440, 247};
  const Point pointer{320, 223.5};  // the middle
  // 1.03 * 440 is 453.2. Half of that to the left of 320 puts x at 93.4, so the panel grows evenly
  // on both sides of the pointer.
  const Rect to = FloatGeometry::resized(*grow * from.width, from, pointer, 1632);
  EXPECT_NEAR(to.width, 453.2, 1e-9);
  EXPECT_NEAR(to.x + to.width / 2, pointer.x, 1e-9) << "the pointer keeps its place";
  EXPECT_NEAR(to.y + to.height / 2, pointer.y, 1e-9);
}

TEST(FloatGeometry, ATrackpadFlickThrowsOncePerGesture) {
  struct Case {
    const char* what;
    std::vector<double> steps;  // horizontal movements; the last event ends the gesture
    int throwsAt;               // index of the event that throws, -1 none
  };
  // Two thresholds show here. In mid-gesture the sum must get past 110: 60, 110, 130 throws on the
  // third event. When the gesture ends, 25 is enough but 15 is not. After a throw the rest is
  // ignored, even the closing 100 of the last case.
  const std::vector<Case> cases = {
      {"130 at once", {130, 40, 40}, 0},
      {"a short swipe of 15", {5, 5, 5}, -1},
      {"a swipe of 25 throws as it ends", {10, 10, 5}, 2},
      {"long, in steps", {60, 50, 20, 100}, 2},
  };
  for (const auto& c : cases) {
    FloatGestures gestures;
    int thrown = -1, count = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const bool last = i + 1 == c.steps.size();
      if (gestures.flick(c.steps[i], 0, i == 0, last)) {
        ++count;
        // Only the first throw sets the index; a second one would show up in count.
        if (thrown < 0) thrown = static_cast<int>(i);
      }
    }
    EXPECT_EQ(thrown, c.throwsAt) << c.what;
    EXPECT_LE(count, 1) << c.what;
  }
}

TEST(FloatGeometry, WheelFlicksPauseForFourTenthsOfASecond) {
  FloatGestures gestures;
  struct Step {
    double at;
    bool throws;
  };
  // The pause runs from the last throw, not from the last notch: 10.5 throws although a notch came
  // at 10.35, because the throw before it was at 10.0.
  const std::vector<Step> steps = {{10.0, true}, {10.2, false}, {10.35, false}, {10.5, true}, {10.6, false}, {11.0, true}};
  for (const auto& step : steps) EXPECT_EQ(gestures.wheel(3, 0, step.at).has_value(), step.throws) << step.at;
  // At 20 the pause is long over, so only the missing movement can be the reason.
  EXPECT_FALSE(gestures.wheel(0, 0, 20).has_value()) << "a notch without movement";
}

TEST(FloatGeometry, ThrowsGoToTheCornerTheFlickPointsAt) {
  const Rect upperLeft{100, 100, 440, 247};
  const Rect lowerRight{1400, 800, 440, 247};
  // The corners lie 12 in from the screen's edges, which makes right 1468 and bottom 821.
  const double left = 12, right = 1920 - 12 - 440, top = 12, bottom = 1080 - 12 - 247;
  struct Case {
    const char* what;
    Toss toss;
    Rect frame;
    Point target;
  };
  // A toss counts y upwards, while frames count it downwards. A weak second direction, 10 against
  // 100, is ignored and the half of the screen the panel is in decides instead; 80 or 90 against
  // 100 counts as a diagonal and picks both sides.
  const std::vector<Case> cases = {
      {"right, a little up, from the upper half: stays up", {100, 10}, upperLeft, {right, top}},
      {"right, a little down, from the upper half: stays up", {100, -10}, upperLeft, {right, top}},
      {"left from the lower half: stays down", {-100, 5}, lowerRight, {left, bottom}},
      {"up from the right half: stays right", {5, 100}, lowerRight, {right, top}},
      {"strong diagonal down-left", {-100, -80}, upperLeft, {left, bottom}},
      {"strong diagonal up-right", {90, 100}, lowerRight, {right, top}},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatGeometry::tossTarget(c.toss.x, c.toss.y, screen, c.frame), c.target) << c.what;
}

TEST(FloatGeometry, TheGlideIsASpringThatEndsAtSixTenths) {
  EXPECT_EQ(FloatGeometry::glideProgress(0), 0);
  EXPECT_GT(FloatGeometry::glideProgress(0.1), 0.4);
  EXPECT_LT(FloatGeometry::glideProgress(0.1), FloatGeometry::glideProgress(0.2));
  EXPECT_LT(FloatGeometry::glideProgress(0.6), 1);
  // Exactly 1, not nearly: a remainder here would leave the panel short of its corner.
  EXPECT_EQ(FloatGeometry::glideProgress(0.61), 1);
  // The grip needs both edges near: this point is 10 from the right and 7 from the bottom. Each of
  // the next two is 22 away from just one of them, and that is enough to miss.
  EXPECT_TRUE(FloatGeometry::inGrip(430, 240, 440, 247));
  EXPECT_FALSE(FloatGeometry::inGrip(418, 240, 440, 247));
  EXPECT_FALSE(FloatGeometry::inGrip(430, 225, 440, 247));
}

TEST(VideoSites, ListedDomainsTheirSubdomainsAndStorePathsFloatByThemselves) {
  struct Case {
    std::optional<std::string> url;
    bool video;
  };
  // A domain matches whole or after a dot, so notyoutube.com fails although it ends in a listed
  // name. On amazon.com the path decides, in either letter case, and tv.apple.com counts without
  // apple.com. Pages without a web host, and no address at all, answer no.
  const std::vector<Case> cases = {
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", true},
      {"https://music.youtube.com/", true},
      {"https://youtu.be/dQw4w9WgXcQ", true},
      {"https://www.amazon.com/gp/video/detail/B0", true},
      {"https://www.amazon.com/GP/VIDEO/x", true},
      {"https://www.amazon.com/dp/B000", false},
      {"https://tv.apple.com/show", true},
      {"https://apple.com/tv", false},
      {"https://notyoutube.com/", false},
      {"https://player.vimeo.com/video/1", true},
      {"about:blank", false},
      {"file:///home/video.webm", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(VideoSites::isVideoSite(c.url), c.video) << c.url.value_or("(none)");
}

}  // namespace
}  // namespace tolva
