#pragma once
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "TestLoop.h"
#include "TestServer.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva::test {

// A window with one page in it, and a local server to load from.
class PageFixture {
 public:
  PageFixture() {
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_present(window);
  }
  ~PageFixture() {
    pages.clear();
    gtk_window_destroy(window);
  }

  PageView& makePage(std::shared_ptr<PageSetup> config = nullptr, bool show = true) {
    if (!config) config = PageSetup::make(false);
    pages.push_back(std::make_unique<PageView>(config));
    if (show) gtk_window_set_child(window, pages.back()->gtkWidget());
    return *pages.back();
  }

  // Loads and waits for the load to end (finished or failed).
  static bool loadAndWait(PageView& page, const std::string& url) {
    bool ended = false;
    auto finished = page.loadChanged.connect([&](PageView::LoadEvent e) {
      if (e == PageView::LoadEvent::finished) ended = true;
    });
    page.load(url);
    bool ok = TestLoop::runUntil([&] { return ended; });
    finished.disconnect();
    return ok && page.url() == url;
  }

  GtkWindow* window = nullptr;
  TestServer server;
  std::vector<std::unique_ptr<PageView>> pages;
};

}  // namespace tolva::test
