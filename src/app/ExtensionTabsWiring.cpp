#include "app/ExtensionTabsWiring.h"

#include <gtkmm.h>

#include <cstdlib>
#include <sstream>

#include "app/ExtensionWiring.h"
#include "browser/Browser.h"
#include "browser/ExtensionTabAdapters.h"
#include "browser/ExtensionWindowFacts.h"
#include "core/Defaults.h"
#include "core/Storage.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionID.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "window/MainWindow.h"

namespace tolva {

namespace {

// The main window as GTK gives it: GTK 4 tells no window position on any display, so frames carry the
// size alone; the screen is the monitor the window is on.
class MainWindowFacts : public ExtensionWindowFacts {
 public:
  explicit MainWindowFacts(Gtk::Window& window) : window_(window) {}
  bool focused() override { return window_.is_active(); }
  ExtensionWindowState state() override {
    if (window_.is_fullscreen()) return ExtensionWindowState::Fullscreen;
    if (auto surface = window_.get_surface()) {
      if (auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(surface))
        if ((toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) == Gdk::Toplevel::State::MINIMIZED)
          return ExtensionWindowState::Minimized;
    }
    if (window_.is_maximized()) return ExtensionWindowState::Maximized;
    return ExtensionWindowState::Normal;
  }
  std::optional<ExtensionWindowFrame> frame() override {
    if (!window_.get_mapped()) return std::nullopt;
    return ExtensionWindowFrame{0, 0, window_.get_width(), window_.get_height(), false};
  }
  std::optional<ExtensionWindowFrame> screenFrame() override {
    auto surface = window_.get_surface();
    if (!surface) return std::nullopt;
    auto monitor = surface->get_display()->get_monitor_at_surface(surface);
    if (!monitor) return std::nullopt;
    Gdk::Rectangle area;
    monitor->get_geometry(area);
    return ExtensionWindowFrame{area.get_x(), area.get_y(), area.get_width(), area.get_height(), true};
  }
  void present() override { window_.present(); }

 private:
  Gtk::Window& window_;
};

}  // namespace

ExtensionTabsWiring::ExtensionTabsWiring(Browser& browser, ExtensionWiring& extensions) : extensions_(extensions) {
  ExtensionEngine& engine = extensions.engine();
  adapters_ = std::make_unique<ExtensionTabAdapters>(
      browser, engine.tabs(), [] { return Storage::defaults().boolValue("extensions.private"); });
  extensions.tabOpener = [this](const ExtensionTabRequest& request) { return adapters_->openTab(request); };
  // One browser window: a new window's tabs open in it.
  extensions.windowOpener = [this](const ExtensionWindowRequest& request) -> ExtensionWindow* {
    bool first = true;
    for (const auto& url : request.tabUrls) {
      adapters_->openTab({url, first && request.focused, false});
      first = false;
    }
    if (request.tabUrls.empty()) adapters_->openTab({"", request.focused, false});
    return &adapters_->window();
  };
  adapters_->start();
  if (!Storage::isProbe()) return;
  if (const char* list = std::getenv("TOLVA_TEST_EXTENSIONS")) {
    std::stringstream folders(list);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
      if (folder.empty()) continue;
      std::string error;
      const std::string id = ExtensionID::newUnpacked();
      if (!engine.load(folder, id, &error)) g_warning("Test extension %s did not load: %s", folder.c_str(), error.c_str());
    }
  }
}

ExtensionTabsWiring::~ExtensionTabsWiring() {
  focus_.disconnect();
  extensions_.tabOpener = nullptr;
  extensions_.windowOpener = nullptr;
  if (adapters_) adapters_->setWindowFacts(nullptr);
  adapters_.reset();
}

void ExtensionTabsWiring::attach(MainWindow& window) {
  facts_ = std::make_unique<MainWindowFacts>(window);
  adapters_->setWindowFacts(facts_.get());
  auto& registry = extensions_.engine().tabs();
  auto* shown = &adapters_->window();
  focus_.disconnect();
  focus_ = window.property_is_active().signal_changed().connect(sigc::track_obj(
      [&registry, shown, &window] { registry.didFocusWindow(window.is_active() ? shown : nullptr); }, window));
}

}  // namespace tolva
