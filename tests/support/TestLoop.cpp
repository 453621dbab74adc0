#include "TestLoop.h"

#include <glib.h>

namespace tolva::test {

namespace {
// Web processes start slowly on a loaded or small machine: waits for something that should happen are
// stretched (TOLVA_TEST_PATIENCE, default 3). A wait that runs out still fails the test.
double patience() {
  static const double factor = [] {
    const char* raw = g_getenv("TOLVA_TEST_PATIENCE");
    double f = raw ? g_ascii_strtod(raw, nullptr) : 3.0;
    return f > 0 ? f : 3.0;
  }();
  return factor;
}
}  // namespace

bool TestLoop::runUntil(const std::function<bool()>& done, double seconds) {
  seconds *= patience();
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
