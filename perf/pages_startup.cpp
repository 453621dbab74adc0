// Start-up path of the browser's pages, measured: restores a session of N tabs the way start-up does
// (only the active tab's page is built), prints the monotonic time (µs) when that page has finished, and
// with --memory the summed proportional memory of the web processes once everything has settled.
//   pages_startup URL [--tabs N] [--memory]
#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "browser/Browser.h"
#include "core/Preferences.h"
#include "core/Session.h"
#include "core/Space.h"
#include "pages/PageBuilder.h"
#include "pages/PageDelegate.h"
#include "pages/PageHost.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

namespace fs = std::filesystem;
using namespace tolva;

namespace {

// Parent pid of a process, 0 when unknown.
int parentOf(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string state;
  int parent = 0;
  rest >> state >> parent;
  return parent;
}

bool descendsFrom(int pid, int ancestor) {
  for (int i = 0; i < 64 && pid > 1; ++i) {
    pid = parentOf(pid);
    if (pid == ancestor) return true;
  }
  return false;
}

// Summed Pss (kB) of the WebKit web processes started by this process.
long webProcessMemory() {
  long total = 0;
  int self = getpid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    int pid = std::stoi(name);
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (command.find("WebKitWebProces") == std::string::npos || !descendsFrom(pid, self)) continue;
    std::ifstream smaps(entry.path() / "smaps_rollup");
    std::string line;
    while (std::getline(smaps, line))
      if (line.rfind("Pss:", 0) == 0) total += std::atol(line.c_str() + 4);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pages_startup URL [--tabs N] [--memory]\n");
    return 2;
  }
  std::string url = argv[1];
  int count = 1;
  bool memory = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--tabs") && i + 1 < argc) count = std::max(1, std::atoi(argv[++i]));
    if (!std::strcmp(argv[i], "--memory")) memory = true;
  }
  gtk_init();
  Session::Shape shape;
  for (int i = 0; i < count; ++i)
    shape.tabs.push_back({url + (url.find('?') == std::string::npos ? "?" : "&") + "tab=" + std::to_string(i), "", {}, {}});
  shape.active = count - 1;
  if (auto file = Session::url(Space::defaultID)) Session::write(shape, *file);

  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, 1180, 780);
  gtk_window_present(window);
  // A benchmark shows one page and opens no windows.
  struct StartupHost : PageHost {
    bool isShown(const Tab&) const override { return true; }
    PageView* openWindow(Tab&, PageView&, const std::string&) override { return nullptr; }
  } host;
  PageDelegate delegate;
  PageBuilder builder(host, delegate, Preferences::shared());
  Browser browser(builder.maker());
  browser.session.restore();
  Tab* active = browser.current();
  auto* page = active ? PageBuilder::view(*active) : nullptr;
  if (!page) return 1;
  gtk_window_set_child(window, page->gtkWidget());
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  page->loadChanged.connect([&](PageView::LoadEvent event) {
    if (event != PageView::LoadEvent::finished) return;
    std::printf("finished %" G_GINT64_FORMAT "\n", g_get_monotonic_time());
    std::fflush(stdout);
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  if (memory) {
    // Let the web process settle before reading its memory.
    g_timeout_add(1500, [](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    std::printf("webprocess_pss_kb %ld\n", webProcessMemory());
  }
  gtk_window_set_child(window, nullptr);
  return 0;
}
