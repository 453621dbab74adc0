/*
 * Joins the toolbar model, the extension popup, the extension manager and the main window. The
 * constructor sets up the callbacks between them before a window is known; attach() then supplies
 * the window the popup docks in, and makeSlot() and makeMenu() make widgets over the same toolbar
 * model. A change in the running extensions closes a popup whose run has ended, and that or a
 * change in the buttons schedules an early start of the likeliest popup. Many callbacks capture
 * this object, so the destructor clears or disconnects them before the popup goes.
 */
#include "app/ExtensionToolbarWiring.h"

#include <webkit/webkit.h>

#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtkmm/filechoosernative.h>

#include "app/ExtensionWiring.h"
#include "browser/Browser.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/ExtensionToolbar.h"
#include "browser/extension_calls/SidePanelCalls.h"
#include "extensions/engine/ExtensionContext.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/Storage.h"
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "pages/DisplaySlots.h"
#include "strip/ExtensionAnchors.h"
#include "strip/ExtensionMenu.h"
#include "strip/ExtensionSlot.h"
#include "window/ExtensionPopup.h"
#include "window/MainWindow.h"

namespace tolva {

ExtensionToolbarWiring::ExtensionToolbarWiring(Browser& browser, ExtensionWiring& extensions, Clock& clock)
    : extensions_(extensions),
      toolbar_(std::make_unique<ExtensionToolbar>(extensions.manager(), extensions.engine().apis().actions(),
                                                  clock, Storage::defaults())),
      anchors_(std::make_unique<ExtensionAnchors>()) {
  ExtensionEngine& engine = extensions.engine();
  toolbar_->attach(&browser);
  // Asked at the time of use, so it follows the active tab; with none active the description is a
  // JSON null.
  toolbar_->currentTab = [&engine] {
    auto& tabs = engine.tabs();
    auto* tab = tabs.activeTab();
    return tab ? tabs.describe(*tab) : nlohmann::json();
  };
  // A tab's own badge, title or icon shows when that tab comes to the front.
  activated_ = engine.tabs().tabActivated().connect([this](ExtensionTab&, ExtensionTab*) { toolbar_->changed.emit(); });

  // The services are filled completely before they are moved into the popup below. The functions
  // look up anchors and window when called, as neither the buttons nor the window need exist yet.
  ExtensionPopup::Services services;
  services.configuration = [&manager = extensions.manager()](const std::string& url) { return manager.configurationFor(url); };
  services.engine = &engine;
  services.ownButton = [this](const std::string& id) { return anchors_->shown(id); };
  services.menuButton = [this] { return anchors_->shown(ExtensionAnchors::menuKey); };
  // Gives null before attach(), after the window is destroyed and while it is unmapped, so there
  // is no stage to dock in.
  services.dock = [this]() -> Gtk::Overlay* { return window_ && window_->get_mapped() ? &window_->stage() : nullptr; };
  services.openTab = [&browser](const std::string& url) { browser.openTab(url, Focus::select, Placement::afterCurrent, nullptr); };
  popup_ = std::make_unique<ExtensionPopup>(toolbar_->presses(), std::move(services));
  closePopup_ = toolbar_->closePopup.connect([this] { popup_->close(); });
  popupLikely_ = toolbar_->popupLikely.connect(
      [this](const std::string& id, const std::string& url) { popup_->prepare(id, url); });
  ExtensionManager& manager = extensions.manager();
  manager.showPopup = [this, &manager](const std::string& id, const std::string& url) {
    // The run that opened the popup is remembered, not just its id, because a reloaded extension
    // keeps the id but gets another context. The pointer is weak, so it does not keep an ended run
    // alive.
    popupContext_ = manager.context(id);
    popup_->show(id, url);
  };
  manager.popupShowing = [this](const std::string& id) -> std::optional<std::string> {
    // Answers only for the extension whose popup is open; a popup that has no address yet counts
    // as not showing.
    if (popup_->openID() != id) return std::nullopt;
    WebKitWebView* view = popup_->view();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return ExtensionManager::chromeURL(uri);
  };
  contextsChanged_ = manager.changed().connect([this, &manager] {
    prepareAhead();
    popup_->dropStalePrepared();
    auto open = popup_->openID();
    if (!open) return;
    auto running = manager.context(*open);
    // If run A opened the popup and the extension is reloaded, context() gives run B, which
    // differs from A, and the popup closes. An extension that was switched off gives no context
    // and closes it too.
    if (!running || running != popupContext_.lock()) popup_->close();
  });
  buttonsChanged_ = toolbar_->changed.connect([this] { prepareAhead(); });
  // An extension that asked for it gets its side panel on a press that shows no popup, and nothing else.
  toolbar_->pressOpensPanel = [&extensions, &browser](const std::string& id) {
    auto& panels = extensions.sidePanels();
    // False leaves the press to its usual handling. Once the extension has asked for its panel the
    // answer is true, even when it has no running context and no panel can be opened.
    if (!panels.opensOnPress(id)) return false;
    if (auto context = extensions.engine().contexts().context(id)) panels.open(*context, browser);
    return true;
  };
  // Unlike popupShowing, this still answers while the popup has no address, with an empty string
  // beside the id. The test of popup_ covers the time when no popup object exists.
  extensions.popupSource([this]() -> std::optional<std::pair<std::string, std::string>> {
    auto id = popup_ ? popup_->openID() : std::nullopt;
    if (!id) return std::nullopt;
    WebKitWebView* view = popup_->view();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return std::pair(*id, std::string(uri ? uri : ""));
  });
}

ExtensionToolbarWiring::~ExtensionToolbarWiring() {
  // These functions belong to objects that are not owned here, and they capture this object; left
  // in place they would be called after it is gone.
  extensions_.manager().showPopup = nullptr;
  extensions_.manager().popupShowing = nullptr;
  extensions_.popupSource(nullptr);
  toolbar_->pressOpensPanel = nullptr;
  activated_.disconnect();
  closePopup_.disconnect();
  popupLikely_.disconnect();
  windowGone_.disconnect();
  contextsChanged_.disconnect();
  buttonsChanged_.disconnect();
  // Cancels the pending early start, whether it is still in its one-second wait or already queued
  // for idle time.
  ahead_.disconnect();
  // The popup goes last, since the handlers disconnected above use it without a test, and before
  // the toolbar and anchors it was built on.
  popup_.reset();
}

void ExtensionToolbarWiring::attach(MainWindow& window) {
  window_ = &window;
  windowGone_ = window.signal_destroy().connect([this] {
    // Closed while window_ is still set, so the dock function can still look at the window.
    // Afterwards the null makes both docking and early starts decline.
    popup_->close();
    window_ = nullptr;
  });
}

Gtk::Widget* ExtensionToolbarWiring::makeSlot(Gtk::PositionType edge) {
  // The slot is managed, so the container it is put in owns it, but the toolbar and anchors it
  // refers to stay owned here.
  return Gtk::make_managed<ExtensionSlot>(*toolbar_, *anchors_, edge, [this] { chooseFolder(); });
}

// The same folder dialog as the settings page's; the folder it gives is installed after the usual question.
void ExtensionToolbarWiring::chooseFolder() {
  // The callback holds the toolbar and not this object, so the toolbar must still exist when a
  // folder is given.
  ExtensionToolbar* toolbar = toolbar_.get();
  extensions_.chooseUnpacked([toolbar](const std::filesystem::path& folder) { toolbar->loadUnpacked(folder.string()); });
}

// Once the extensions have started and the program is idle, the popup the first click will most likely
// open gets its web process: started then, it does not hold up that click, which on a busy machine would
// wait seconds for it. Its page is loaded only while the pointer rests on the button, as a popup reads the
// state of the tab it opens on.
void ExtensionToolbarWiring::prepareAhead() {
  // Each call restarts the wait: changes at 0, 300 and 700 milliseconds lead to one attempt, at
  // about 1700.
  ahead_.disconnect();
  ahead_ = Glib::signal_timeout().connect(
      [this] {
        // The idle step takes over the same connection, so a later call or the destructor cancels
        // whichever stage is pending. The false returned below ends the timeout after one run.
        ahead_ = Glib::signal_idle().connect(
            [this] {
              // Conditions are tested now rather than when scheduled, as a popup may have opened
              // in between. False ends the idle step without a retry; the next change schedules
              // another.
              if (!window_ || !window_->get_mapped() || popup_->openID()) return false;
              auto likely = toolbar_->likelyPopup();
              // Nothing is started when no popup is likely, when that address is already prepared,
              // or when there is no display slot to spare.
              if (!likely || popup_->prepared(likely->second) || !DisplaySlots::roomForOneMore()) return false;
              popup_->prepare(likely->first, likely->second, false);
              return false;
            },
            Glib::PRIORITY_LOW);
        return false;
      },
      1000);
}

void ExtensionToolbarWiring::press(const std::string& id) { toolbar_->press(id); }

std::optional<std::string> ExtensionToolbarWiring::popupID() const { return popup_->openID(); }

WebKitWebView* ExtensionToolbarWiring::popupView() const { return popup_->view(); }

GtkWidget* ExtensionToolbarWiring::makeMenu() {
  return GTK_WIDGET(Gtk::make_managed<ExtensionMenu>(*toolbar_, nullptr)->gobj());
}

bool ExtensionToolbarWiring::menuOpen() const { return toolbar_->menuOpen(); }

void ExtensionToolbarWiring::setMenuOpen(bool open) { toolbar_->menuOpen.set(open); }

std::optional<BenchExtensionViews::Action> ExtensionToolbarWiring::action(const std::string& id) const {
  auto button = toolbar_->button(id);
  // An unknown button gives nothing. A button without a popup address gives an action whose last
  // three fields are all false, and the popup is not asked.
  if (!button) return std::nullopt;
  auto popup = toolbar_->popupAddress(id);
  return Action{button->label, button->badge, popup.has_value(), popup && popup_->prepared(*popup),
                popup && popup_->preparedLoaded(*popup)};
}

}  // namespace tolva
