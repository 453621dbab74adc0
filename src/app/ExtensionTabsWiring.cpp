/*
 * Shows the browser's tabs and its window to the extension engine through one set of adapters.
 * Construction hands the manager callbacks into the adapters, starts them and then loads the test
 * extensions; attach() later adds what only a real window can tell, its state, size, screen and
 * focus. The callbacks and the focus handler reach into the adapters, so the destructor takes them
 * away before it destroys the adapters.
 */
#include "app/ExtensionTabsWiring.h"

#include <gtkmm.h>

#include "app/ExtensionWiring.h"
#include "browser/Browser.h"
#include "browser/extension_models/BrowserExtensionTab.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "browser/extension_models/ExtensionWindowFacts.h"
#include "core/Defaults.h"
#include "core/Storage.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionEngine.h"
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
    // The order decides between states that hold together: full screen wins over minimized, and a
    // maximized window that is minimized is told as minimized.
    if (window_.is_fullscreen()) return ExtensionWindowState::Fullscreen;
    // There is no surface until the window is realized; the minimized test is then skipped.
    if (auto surface = window_.get_surface()) {
      if (auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(surface))
        if ((toplevel->get_state() & Gdk::Toplevel::State::MINIMIZED) == Gdk::Toplevel::State::MINIMIZED)
          return ExtensionWindowState::Minimized;
    }
    if (window_.is_maximized()) return ExtensionWindowState::Maximized;
    return ExtensionWindowState::Normal;
  }
  std::optional<ExtensionWindowFrame> frame() override {
    // An unmapped window has no frame. A mapped one of 1200 by 800 gives {0, 0, 1200, 800, false},
    // where the zeros are not a measured position.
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
  auto& manager = extensions.manager();
  manager.tabAdapter = [this](Tab& tab) { return adapters_->reportedAdapter(tab); };
  manager.windowAdapter = [this]() -> ExtensionWindow* { return &adapters_->window(); };
  // Started only after the manager has both callbacks, so whatever starting sets off can already
  // reach the adapters through it.
  adapters_->start();
  // Test extensions load once the tabs they drive are known.
  extensions.loadTestExtensions();
}

ExtensionTabsWiring::~ExtensionTabsWiring() {
  focus_.disconnect();
  extensions_.manager().tabAdapter = nullptr;
  extensions_.manager().windowAdapter = nullptr;
  // The facts are still alive here; the adapters let go of them before either is destroyed.
  if (adapters_) adapters_->setWindowFacts(nullptr);
  adapters_.reset();
}

void ExtensionTabsWiring::attach(MainWindow& window) {
  facts_ = std::make_unique<MainWindowFacts>(window);
  adapters_->setWindowFacts(facts_.get());
  auto& registry = extensions_.engine().tabs();
  auto* shown = &adapters_->window();
  // Attaching again replaces the earlier window's focus handler instead of adding a second one.
  focus_.disconnect();
  // Two things end this handler: track_obj when the window goes, and focus_ when this object goes.
  // Whichever is first, the captured references are not used after their end. Losing focus is
  // reported as a null window.
  focus_ = window.property_is_active().signal_changed().connect(sigc::track_obj(
      [&registry, shown, &window] { registry.didFocusWindow(window.is_active() ? shown : nullptr); }, window));
}

}  // namespace tolva
