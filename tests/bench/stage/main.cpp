// A stand-in browser window with the automation harness on: shows the main window and serves
// "bench.sock" in the (test run's) support folder until it is told to stop.
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include <glib-unix.h>

#include "StageHost.h"
#include "bench/Bench.h"

int main() {
  gtk_init();
  tolva::test::StageHost host;
  host.showWindow();
  if (!tolva::Bench::shared().start(host)) {
    std::fprintf(stderr, "%s\n", tolva::Bench::shared().problem().c_str());
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  tolva::Bench::shared().stop();
  g_main_loop_unref(loop);
  return 0;
}
