/* The floor: the least a WebKitGTK program does to show one page. Prints the monotonic time (µs) when
   the page has finished loading, then quits; with --hold it stays up instead, for perf/memory.sh to
   measure, until it is sent SIGTERM. */
#include <webkit/webkit.h>

static gboolean hold = FALSE;

static void changed(WebKitWebView* view, WebKitLoadEvent event, gpointer loop) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_print("finished %" G_GINT64_FORMAT "\n", g_get_monotonic_time());
  fflush(stdout);
  if (hold) return;
  g_main_loop_quit(loop);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: webkit_floor URL [--hold]\n");
    return 2;
  }
  hold = argc > 2 && g_str_equal(argv[2], "--hold");
  gtk_init();
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
  GtkWidget* view = webkit_web_view_new();
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(changed), loop);
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  g_main_loop_run(loop);
  return 0;
}
