#include "TestLoop.h"

#include <glib.h>

namespace tolva::test {

bool TestLoop::runUntil(const std::function<bool()>& done, double seconds) {
  gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (!done()) {
    if (g_get_monotonic_time() >= end) return done();
    // Wake at least every 10 ms so the deadline is kept even when nothing happens.
    GSource* tick = g_timeout_source_new(10);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

void TestLoop::spin(double seconds) {
  bool over = false;
  g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &over);
  while (!over) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace tolva::test
