// The action popup's size rules and what a press does while a popup is open or just closed, as plain
// models: no window, a hand-driven clock.
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "browser/extension_models/PopupPresses.h"
#include "browser/extension_models/PopupSizing.h"
#include "core/ManualClock.h"

namespace tolva {
namespace {

using nlohmann::json;

TEST(PopupSizing, MeasuredSizesAreRoundedUpAndHeldWithinTheBounds) {
  struct Case {
    json answer;
    std::optional<PopupSize> size;
  } cases[] = {
      {json::array({300, 200}), PopupSize{300, 200}},
      {json::array({299.2, 199.01}), PopupSize{300, 200}},
      {json::array({1000, 200}), PopupSize{800, 200}},
      {json::array({300, 900}), PopupSize{300, 600}},
      {json::array({3, 0}), PopupSize{25, 25}},
      {json::array({-40, -1}), PopupSize{25, 25}},
      {json::array({800.4, 600.4}), PopupSize{800, 600}},
      {json(nullptr), std::nullopt},
      {json::array({300}), std::nullopt},
      {json::array({300, 200, 100}), std::nullopt},
      {json::array({"300", 200}), std::nullopt},
      {json::array({300, nullptr}), std::nullopt},
      {json::object({{"width", 300}, {"height", 200}}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PopupSizing::measured(c.answer), c.size) << c.answer.dump();
  EXPECT_EQ(PopupSizing::clamp(std::numeric_limits<double>::infinity(), 10), (PopupSize{800, 25}));
}

TEST(PopupSizing, ASizeChangesOnlyBeyondTheToleranceAndLateMeasurementsOnlyGrow) {
  const PopupSize now{300, 200};
  EXPECT_FALSE(PopupSizing::differs(now, {301, 201}, 1));
  EXPECT_TRUE(PopupSizing::differs(now, {301.5, 200}, 1));
  EXPECT_FALSE(PopupSizing::differs(now, {302, 198}, 2));
  EXPECT_TRUE(PopupSizing::differs(now, {300, 197}, 2));

  struct Case {
    json probe;
    std::optional<PopupSize> grown;
  } cases[] = {
      {json::array({280, 0}), std::nullopt},             // narrower, nothing overflows: stays
      {json::array({340, 0}), PopupSize{340, 200}},      // wider
      {json::array({100, 450}), PopupSize{300, 450}},    // taller only
      {json::array({2000, 2000}), PopupSize{800, 600}},  // never past the bounds
      {json::array({nullptr, 0}), std::nullopt},         // no root element
      {json("x"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PopupSizing::grown(now, c.probe), c.grown) << c.probe.dump();
}

TEST(PopupPresses, AnOpenPopupClosesOnItsOwnButtonAndAPressRightAfterItsButtonClosedItIsIgnored) {
  ManualClock clock;
  PopupPresses presses(clock);
  using Press = PopupPresses::Press;
  EXPECT_EQ(presses.sizeFor("a"), PopupSizing::first);
  EXPECT_EQ(presses.press("a"), Press::open);

  presses.opened("a", true);
  EXPECT_EQ(presses.press("b"), Press::open);       // another extension's press replaces it
  EXPECT_EQ(presses.press("a"), Press::closeOpen);  // its own press closes it
  presses.closed(false);
  EXPECT_EQ(presses.press("a"), Press::open);

  struct Case {
    double after;
    bool ownButton;        // hung from its own button
    bool pressedOwnButton; // the closing click was on it
    std::string pressed;
    Press press;
  } cases[] = {
      {1.4, true, true, "a", Press::ignore},
      {1.5, true, true, "a", Press::open},
      {0.1, true, true, "b", Press::open},
      {0.1, true, false, "a", Press::open},
      {0.1, false, true, "a", Press::open},  // hung from the menu button: never its own button
  };
  for (const auto& c : cases) {
    presses.opened("a", c.ownButton);
    presses.closed(c.pressedOwnButton);
    clock.advance(c.after);
    EXPECT_EQ(presses.press(c.pressed), c.press) << c.after << " " << c.pressed;
    // The note is used up by that press, whatever it was.
    EXPECT_EQ(presses.press("a"), Press::open);
  }
  // A press that began after the closing one is a new click on the button: it opens.
  presses.opened("a", true);
  presses.closed(true);
  presses.pressBegan();
  EXPECT_EQ(presses.press("a"), Press::open);

  presses.remember("a", {300, 200});
  EXPECT_EQ(presses.sizeFor("a"), (PopupSize{300, 200}));
  EXPECT_EQ(presses.sizeFor("b"), PopupSizing::first);
}

}  // namespace
}  // namespace tolva
