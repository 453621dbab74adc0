/* The floor: the least a WebKitGTK program does to show one page. Prints the monotonic time (µs) when
   the page has finished loading, then quits; with --hold it stays up instead, for perf/memory.sh to
   measure, until it is sent SIGTERM. With --lines it shows the page and then loads each address read
   from standard input, one a line, printing "finished" after each, until the input ends (perf/window_work.py
   drives it so). With --rules FOLDER NAME after those, the window first loads the compiled content-rule list
   NAME from FOLDER (a tolva's Shield/Rules) and blocks with it, as tolva's pages do. With --entry it shows
   an address entry above the page instead, as a plain browser window would: Ctrl+L focuses it, Return loads
   what was typed (http:// put before an address without a scheme); perf/typed_loads.py types into it. */
#include <stdlib.h>
#include <string.h>
#include <webkit/webkit.h>

static gboolean hold = FALSE;

static void changed(WebKitWebView* view, WebKitLoadEvent event, gpointer loop) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_print("finished %" G_GINT64_FORMAT "\n", g_get_monotonic_time());
  fflush(stdout);
  if (hold) return;
  g_main_loop_quit(loop);
}

typedef struct {
  WebKitWebView* view;
  GMainLoop* loop;
} Lines;

static gboolean line(GIOChannel* channel, GIOCondition condition, gpointer data) {
  Lines* lines = data;
  gchar* text = NULL;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &text, &length, NULL, NULL);
  if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  if (status != G_IO_STATUS_NORMAL) {
    g_main_loop_quit(lines->loop);
    return G_SOURCE_REMOVE;
  }
  g_strstrip(text);
  if (*text) webkit_web_view_load_uri(lines->view, text);
  g_free(text);
  return G_SOURCE_CONTINUE;
}

typedef struct {
  WebKitWebView* view;
  const char* url;
} Start;

static void typed(GtkEntry* entry, gpointer view) {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
  gchar* address = strstr(text, "://") ? g_strdup(text) : g_strconcat("http://", text, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  g_free(address);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

static gboolean focusEntry(GtkWidget* widget, GVariant* args, gpointer entry) {
  gtk_widget_grab_focus(GTK_WIDGET(entry));
  return TRUE;
}

static void ruled(GObject* store, GAsyncResult* result, gpointer data) {
  Start* start = data;
  GError* error = NULL;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (!filter) {
    g_printerr("webkit_floor: the rule list did not load: %s\n", error->message);
    exit(1);
  }
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(start->view), filter);
  webkit_user_content_filter_unref(filter);
  webkit_web_view_load_uri(start->view, start->url);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: webkit_floor URL [--hold | --lines | --entry] [--rules FOLDER NAME]\n");
    return 2;
  }
  const char* rulesFolder = NULL;
  const char* rulesName = NULL;
  for (int i = 2; i + 2 < argc; ++i)
    if (g_str_equal(argv[i], "--rules")) {
      rulesFolder = argv[i + 1];
      rulesName = argv[i + 2];
      break;
    }
  const gboolean lines = argc > 2 && g_str_equal(argv[2], "--lines");
  const gboolean entry = argc > 2 && g_str_equal(argv[2], "--entry");
  hold = lines || entry || (argc > 2 && g_str_equal(argv[2], "--hold"));
  gtk_init();
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 780);
  GtkWidget* view = webkit_web_view_new();
  if (entry) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* field = gtk_entry_new();
    gtk_widget_set_vexpand(view, TRUE);
    gtk_box_append(GTK_BOX(box), field);
    gtk_box_append(GTK_BOX(box), view);
    gtk_window_set_child(GTK_WINDOW(window), box);
    g_signal_connect(field, "activate", G_CALLBACK(typed), view);
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>l"), gtk_callback_action_new(focusEntry, field, NULL)));
    gtk_widget_add_controller(window, keys);
  } else {
    gtk_window_set_child(GTK_WINDOW(window), view);
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(changed), loop);
  gtk_window_present(GTK_WINDOW(window));
  Start start = {WEBKIT_WEB_VIEW(view), argv[1]};
  if (rulesFolder) {
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(rulesFolder);
    webkit_user_content_filter_store_load(store, rulesName, NULL, ruled, &start);
  } else {
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  }
  Lines reader = {WEBKIT_WEB_VIEW(view), loop};
  if (lines) {
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, line, &reader);
  }
  g_main_loop_run(loop);
  return 0;
}
