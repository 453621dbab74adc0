#include "app/WelcomeWiring.h"

#include <glibmm/main.h>

#include "app/DefaultBrowser.h"
#include "browser/Browser.h"
#include "browser/welcome/WelcomeFlow.h"
#include "browser/welcome/WelcomeImport.h"
#include "core/Preferences.h"
#include "core/Soon.h"
#include "panels/Panels.h"
#include "panels/WelcomePanel.h"
#include "window/MainWindow.h"

namespace tolva {

namespace {

// No import has been handed in: nothing is found, so nothing can be started or claimed.
class NoImport : public WelcomeImport {
 public:
  std::vector<Source> sources() override { return {}; }
  void bring(const Source&, const std::vector<Part>& parts, std::function<void(Part, Brought)> done) override {
    for (Part part : parts) done(part, Brought{0, Brought::ImportError::unreadable});
  }
};

}  // namespace

WelcomeWiring::WelcomeWiring(Browser& browser, Preferences& prefs, WelcomeImport* import)
    : browser_(browser), prefs_(prefs), desktop_(std::make_unique<DefaultBrowser>()) {
  if (!import) none_ = std::make_unique<NoImport>();
  import_ = import ? import : none_.get();
  // Before anything asks GIO about applications, so that its first look finds our desktop file.
  DefaultBrowser::ensureDesktopEntry();
  if (!prefs_.welcomed.get() && !browser_.panels.welcoming()) browser_.panels.welcoming.set(true);
}

WelcomeWiring::~WelcomeWiring() {
  lifetime_.end();
  welcoming_.disconnect();
  focus_.disconnect();
  windowGone_.disconnect();
  if (window_ && window_->panels().shown(Panels::Layer::welcome))
    window_->panels().hide(Panels::Layer::welcome, nullptr, true);
  panel_ = nullptr;
  flow_.reset();
}

void WelcomeWiring::place(MainWindow& window) {
  window_ = &window;
  welcoming_ = browser_.panels.welcoming.changed.connect([this](const bool&) { follow(); });
  // While the panel covers the window, the keyboard stays in it: Return is its primary button.
  focus_ = window.property_focus_widget().signal_changed().connect([this] { keepFocus(); });
  windowGone_ = window.signal_destroy().connect([this] {
    window_ = nullptr;
    panel_ = nullptr;
  });
  follow();
}

void WelcomeWiring::follow() {
  if (!window_) return;
  Panels& panels = window_->panels();
  if (browser_.panels.welcoming()) {
    if (panels.shown(Panels::Layer::welcome)) return;
    flow_ = std::make_unique<WelcomeFlow>(prefs_, browser_.panels, *import_, *desktop_);
    auto panel = std::make_unique<WelcomePanel>(*flow_);
    panel_ = panel.get();
    panels.show(Panels::Layer::welcome, std::move(panel), nullptr);
    // It covers the whole window.
    panel_->set_halign(Gtk::Align::FILL);
    panel_->set_valign(Gtk::Align::FILL);
    panel_->focusPrimary();
    return;
  }
  if (!panels.shown(Panels::Layer::welcome)) return;
  // The panel's own button may be what ended it: it goes once that click is over.
  auto alive = lifetime_.token();
  Soon::run([this, alive] {
    if (alive.expired() || !window_ || browser_.panels.welcoming()) return;
    // The panel fades out still drawing its flow: the flow goes with it.
    window_->panels().hide(Panels::Layer::welcome, std::shared_ptr<WelcomeFlow>(std::move(flow_)));
    panel_ = nullptr;
  });
}

void WelcomeWiring::keepFocus() {
  if (!panel_ || !window_ || !browser_.panels.welcoming()) return;
  for (Gtk::Widget* w = window_->get_focus(); w; w = w->get_parent())
    if (w == panel_) return;
  auto alive = lifetime_.token();
  Soon::run([this, alive] {
    if (!alive.expired() && panel_ && browser_.panels.welcoming()) panel_->focusPrimary();
  });
}

}  // namespace tolva
