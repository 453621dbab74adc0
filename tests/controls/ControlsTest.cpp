/*
 * Checks that Switch and Segmented, when set from code, change their state and CSS classes without
 * raising their signals, so a caller can mirror a setting without being told of its own change.
 * The widgets are real, so each test is skipped where GTK can't start.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <gtkmm/init.h>

#include "controls/Segmented.h"
#include "controls/Switch.h"

namespace tolva {
namespace {

bool toolkit() {
  static const bool ready = [] {
    if (!gtk_init_check()) return false;
    // gtk_init_check() starts only GTK itself; gtkmm's own type wrapping has to be set up before
    // the first widget is built.
    Gtk::init_gtkmm_internals();
    return true;
  }();
  return ready;
}

TEST(Controls, SwitchSetFromOutsideTellsNoOneAndRestsWhereItIsTold) {
  if (!toolkit()) GTEST_SKIP() << "no display";
  Switch control(false);
  int told = 0;
  control.flipped.connect([&](bool) { ++told; });
  EXPECT_FALSE(control.on());
  EXPECT_EQ(control.knob(), 0);
  // Not drawn: it goes straight there, nothing to animate.
  control.setOn(true);
  EXPECT_TRUE(control.on());
  EXPECT_EQ(control.knob(), 1);
  EXPECT_TRUE(control.has_css_class("on"));
  control.setOn(false);
  EXPECT_FALSE(control.has_css_class("on"));
  EXPECT_EQ(told, 0);
}

TEST(Controls, SegmentedKeepsOnlyChoicesItHas) {
  if (!toolkit()) GTEST_SKIP() << "no display";
  struct Case {
    std::optional<int> given;
    std::optional<int> kept;
  };
  // With three titles the valid choices are 0 to 2; 3 and -1 fall just outside and become no
  // choice instead of being clamped.
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{3, std::nullopt}, Case{-1, std::nullopt}, Case{std::nullopt, std::nullopt}}) {
    Segmented control({"Light", "Dark", "System"}, c.given);
    EXPECT_EQ(control.choice(), c.kept);
    int marked = 0;
    for (auto* label : control.segments()) marked += label->has_css_class("chosen");
    // No choice: every title dim, none marked.
    EXPECT_EQ(marked, c.kept ? 1 : 0);
  }
  Segmented control({"Daily", "Weekly", "Manual"}, 0);
  int told = 0;
  control.chosen.connect([&](int) { ++told; });
  control.setChosen(2);
  EXPECT_EQ(control.choice(), 2);
  EXPECT_TRUE(control.segments()[2]->has_css_class("chosen"));
  EXPECT_FALSE(control.segments()[0]->has_css_class("chosen"));
  control.setChosen(7);
  EXPECT_EQ(control.choice(), std::nullopt);
  EXPECT_EQ(told, 0);
}

}  // namespace
}  // namespace tolva
