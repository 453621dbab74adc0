/*
 * Sends hit requests to a started bench and checks the replies, then calls BenchPointer's static
 * lookups on a small GTK widget tree. Replies come through a callback, so the helper turns the
 * main loop until one arrives. The environment variable TOLVA_PROBE decides whether the middle and
 * double options are allowed, so the first test removes it for a while and sets it again at the
 * end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "StageHost.h"
#include "TestLoop.h"
#include "bench/Bench.h"
#include "bench/BenchPointer.h"

using nlohmann::json;
using tolva::Bench;
using tolva::test::StageHost;
using tolva::test::TestLoop;

namespace bench_pointer_test {

// The vector is shared with the callback, so a reply that comes after the wait has ended still has
// somewhere to go. With no reply at all the result is a null json, which fails the comparison
// instead of crashing.
json ask(Bench& bench, const json& request) {
  auto got = std::make_shared<std::vector<json>>();
  bench.handle(request, [got](const json& reply) { got->push_back(reply); });
  TestLoop::runUntil([&] { return !got->empty(); }, 30);
  return got->empty() ? json() : got->front();
}

TEST(BenchPointer, ChecksItsArgumentsInOrder) {
  StageHost host;
  Bench bench;
  ASSERT_TRUE(bench.start(host)) << bench.problem();
  const json needs = {{"error", "hit needs an x and a y"}};
  struct Case {
    json request;
    json reply;
  };
  // Coordinates must be JSON numbers: the string "10" counts as missing. The array case also sets
  // middle and still gets the coordinate error, so that check comes first. A middle of "yes" is
  // not the boolean true and is answered as a plain hit.
  const Case cases[] = {
      {{{"do", "hit"}}, needs},
      {{{"do", "hit"}, {"x", 10}}, needs},
      {{{"do", "hit"}, {"x", "10"}, {"y", "10"}}, needs},
      {{{"do", "hit"}, {"x", 10}, {"y", json::array()}, {"middle", true}}, needs},
      // Far outside the window: no catcher there, and no view.
      {{{"do", "hit"}, {"x", -500.5}, {"y", -500.5}, {"middle", true}},
       {{"error", "nothing catches the middle button there"}}},
      {{{"do", "hit"}, {"x", -500.5}, {"y", -500.5}, {"middle", "yes"}},
       {{"view", ""}, {"canMoveWindow", false}, {"windowMovable", true}, {"titleBar", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(bench, c.request), c.reply) << c.request.dump();

  // Copied before unsetenv, which may invalidate the pointer getenv returned.
  std::string saved = std::getenv("TOLVA_PROBE") ? std::getenv("TOLVA_PROBE") : "test";
  unsetenv("TOLVA_PROBE");
  EXPECT_EQ(ask(bench, {{"do", "hit"}, {"x", 5}, {"y", 5}, {"middle", true}}),
            json({{"error", "hit … middle only works on a --test run"}}));
  EXPECT_EQ(ask(bench, {{"do", "hit"}, {"x", 5}, {"y", 5}, {"double", true}}),
            json({{"error", "hit … double only works on a --test run"}}));
  // A plain hit stays allowed outside a test run. What lies at 5,5 is left open, so just the
  // presence of the key is checked.
  EXPECT_TRUE(ask(bench, {{"do", "hit"}, {"x", 5}, {"y", 5}}).contains("view"));
  setenv("TOLVA_PROBE", saved.c_str(), 1);
}

// A middle-button handler deep in the tree is found under the point even though another widget lies
// on top of it there.
TEST(BenchPointer, FindsTheMiddleCatcherUnderThePoint) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* overlay = gtk_overlay_new();
  GtkWidget* catcher = gtk_label_new("catch");
  GtkGesture* middle = gtk_gesture_click_new();
  // A click gesture listens to the primary button unless told otherwise; 2 is the middle one.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(middle), 2);
  gtk_widget_add_controller(catcher, GTK_EVENT_CONTROLLER(middle));
  gtk_widget_set_size_request(catcher, 200, 100);
  gtk_overlay_set_child(GTK_OVERLAY(overlay), catcher);
  // An overlay child fills the main child's area by default, so this label is the topmost widget
  // at 20,20. It is the catcher's sibling, so walking up the parents from it would never meet the
  // catcher.
  GtkWidget* cover = gtk_label_new("on top");
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), cover);
  gtk_window_set_child(GTK_WINDOW(window), overlay);
  gtk_window_present(GTK_WINDOW(window));
  // Size is given during a later turn of the loop; until then no point lies inside the catcher.
  ASSERT_TRUE(TestLoop::runUntil([&] { return gtk_widget_get_mapped(catcher) && gtk_widget_get_width(catcher) > 0; }, 20));
  EXPECT_EQ(tolva::BenchPointer::middleCatcher(window, 20, 20), catcher);
  EXPECT_EQ(tolva::BenchPointer::middleCatcher(window, 5000, 20), nullptr);
  EXPECT_EQ(tolva::BenchPointer::viewName(catcher), "GtkLabel");
  EXPECT_EQ(tolva::BenchPointer::viewName(nullptr), "");
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace bench_pointer_test
