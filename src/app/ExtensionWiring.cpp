/*
 * Builds the extension side of the program as one chain of objects and takes it apart in a fixed
 * order. The constructor makes the manager first, then call handlers plugged by group into one
 * dispatcher, then the engine over the manager, and last the store with the models that sit on it.
 * What is missing at the start comes later: attach brings the browser, windowReady the window and
 * the start of the extensions, and detach takes both back. Many of these objects hold bare
 * pointers or references to one another, so the destructor cuts each link before the object behind
 * it goes.
 */
#include "app/ExtensionWiring.h"

#include <glib.h>

#include <filesystem>

#include "browser/extension_calls/BrowserCallDispatcher.h"
#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechoosernative.h>

#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_calls/PermissionCalls.h"
#include "browser/extension_calls/BackgroundCalls.h"
#include "browser/extension_calls/FileSystemCalls.h"
#include "browser/extension_calls/ContextCalls.h"
#include "browser/extension_calls/OffscreenCalls.h"
#include "browser/extension_calls/SidePanelCalls.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "pages/Page.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "browser/extension_models/ActionPopups.h"
#include "browser/extension_models/BrowserExtensionTab.h"
#include "browser/extension_calls/ReportCalls.h"
#include "browser/extension_calls/UserScriptCalls.h"
#include "browser/extension_models/WebAuthFlows.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionWindow.h"
#include "pages/Tab.h"
#include "browser/extension_calls/SettingCalls.h"
#include "browser/extension_calls/BookmarkCalls.h"
#include "browser/extension_calls/HistoryCalls.h"
#include "browser/extension_calls/SessionCalls.h"
#include "browser/extension_calls/TabGroupCalls.h"
#include "browser/extension_calls/IdentityCalls.h"
#include "browser/extension_models/ApplicationNotifications.h"
#include "browser/extension_calls/NotificationCalls.h"
#include "browser/extension_calls/SpeechCalls.h"
#include "browser/extension_calls/FontSettingCalls.h"
#include "browser/extension_calls/ManagementCalls.h"
#include "platform/EspeakSynthesizer.h"
#include "platform/LanguageRecognizer.h"
#include "platform/SpeechDispatcherSynthesizer.h"
#include "browser/extension_calls/DownloadCalls.h"
#include "browser/extension_calls/BrowsingDataCalls.h"
#include "pages/PageView.h"
#include "pages/SharedSiteDataRemover.h"
#include "platform/DesktopFiles.h"
#include <webkit/webkit.h>
#include "browser/extension_models/ExtensionQuestions.h"
#include "app/StorePageWiring.h"
#include "browser/extension_models/StoreOfferModel.h"
#include "browser/Browser.h"
#include "browser/BrowserServices.h"
#include "browser/settings/ExtensionsPageModel.h"
#include "browser/extension_models/NewTabOverride.h"
#include "core/OwnThread.h"
#include "core/Preferences.h"
#include "panels/ExtensionsPage.h"
#include "controls/QuestionWindow.h"
#include "core/Clock.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "extensions/ExtensionPreparation.h"
#include "extensions/ExtensionShim.h"
#include "extensions/ExtensionStore.h"
#include "extensions/ExtensionsFolder.h"
#include "extensions/engine/ExtensionEngine.h"
#include "pages/SpaceStores.h"

namespace tolva {

// Members are initialised in the header's order, so the manager is there before the preparation is
// made. The other owned objects start out null and are made in the body, where each may use only
// those made above it.
ExtensionWiring::ExtensionWiring(Preferences& prefs, Clock& clock, SpaceStores& spaceStores)
    : prefs_(prefs),
      clock_(clock),
      manager_(std::make_unique<ExtensionManager>(ExtensionsFolder(ExtensionsFolder::defaultRoot()), clock,
                                                  Storage::defaults(), Storage::isProbe())),
      preparation_(std::make_unique<ExtensionPreparation>(ExtensionShim::program())) {
  // A bare pointer: the destructor takes it back before the manager goes, and the preparation
  // itself lives on until the members are destroyed.
  manager_->usePreparation(preparation_.get());
  // An extension's folder is read on a thread of its own: a large one would hold the window for seconds.
  manager_->useWorker(&OwnThread::run);
  calls_ = std::make_unique<BrowserCallDispatcher>(*manager_, Storage::defaults());
  permissionCalls_ = std::make_unique<PermissionCalls>(Storage::defaults());
  // The capture refers to the caller's Preferences, not to the parameter, so it holds for as long
  // as those preferences live. The value is read whenever the function runs, so a changed setting
  // counts without a restart.
  settingCalls_ = std::make_unique<SettingCalls>(Storage::defaults(), [&prefs] { return prefs.savesPasswords.get(); });
  // The dispatcher is given bare pointers while this class owns the handlers. A handler must
  // therefore outlive the dispatcher, which is why the destructor resets calls_ before them.
  calls_->plug(BrowserCallDispatcher::Group::permissions, permissionCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::settings, settingCalls_.get());
  bookmarkCalls_ = std::make_unique<BookmarkCalls>();
  historyCalls_ = std::make_unique<HistoryCalls>(clock);
  sessionCalls_ = std::make_unique<SessionCalls>(clock);
  tabGroupCalls_ = std::make_unique<TabGroupCalls>();
  identityCalls_ = std::make_unique<IdentityCalls>();
  calls_->plug(BrowserCallDispatcher::Group::bookmarks, bookmarkCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::history, historyCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::sessions, sessionCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::tabGroups, tabGroupCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::identity, identityCalls_.get());
  notifications_ = std::make_unique<ApplicationNotifications>(Storage::isProbe());
  // Holds the notifications by reference, so it is reset before them.
  notificationCalls_ = std::make_unique<NotificationCalls>(*notifications_);
  calls_->plug(BrowserCallDispatcher::Group::notifications, notificationCalls_.get());
  // speech-dispatcher when one answers, else espeak-ng on its own.
  speechCalls_ = std::make_unique<SpeechCalls>([]() -> std::unique_ptr<SpeechSynthesizer> {
    // The choice is made anew each time the factory runs, and the caller owns the synthesizer it
    // gets.
    if (auto dispatcher = SpeechDispatcherSynthesizer::open()) return dispatcher;
    return std::make_unique<EspeakSynthesizer>();
  });
  calls_->plug(BrowserCallDispatcher::Group::speech, speechCalls_.get());
  fontSettingCalls_ = std::make_unique<FontSettingCalls>(&FontSettingCalls::installedFamilies);
  calls_->plug(BrowserCallDispatcher::Group::fontSettings, fontSettingCalls_.get());
  managementCalls_ = std::make_unique<ManagementCalls>(&LanguageRecognizer::detect);
  calls_->plug(BrowserCallDispatcher::Group::management, managementCalls_.get());
  popups_ = std::make_unique<ActionPopups>();
  // One object shared by the manager and the report calls made next. It can go only after the
  // report calls are reset and the manager's pointer is cleared.
  manager_->usePopups(popups_.get());
  // The indices the shim sends are those of the tabs the engine shows extensions.
  reportCalls_ = std::make_unique<ReportCalls>(*popups_, [manager = manager_.get()] {
    std::vector<std::string> ids;
    // The adapter is looked up at each call, as it may not be set yet. Without an adapter or a
    // window the list is empty.
    ExtensionWindow* window = manager->windowAdapter ? manager->windowAdapter() : nullptr;
    if (!window) return ids;
    for (ExtensionTab* tab : window->tabs())
      if (auto* shown = dynamic_cast<BrowserExtensionTab*>(tab))
        if (auto browserTab = shown->tab()) ids.push_back(browserTab->id());
    return ids;
  });
  calls_->plug(BrowserCallDispatcher::Group::reports, reportCalls_.get());
  userScriptCalls_ = std::make_unique<UserScriptCalls>();
  calls_->plug(BrowserCallDispatcher::Group::userScripts, userScriptCalls_.get());
  webAuth_ = std::make_unique<WebAuthFlows>();
  calls_->plug(BrowserCallDispatcher::Group::webAuth, webAuth_.get());
  desktopFiles_ = std::make_unique<DesktopFiles>();
  // Through the page's own view, so the download takes the session's one path to the downloads list.
  downloadCalls_ = std::make_unique<DownloadCalls>(Storage::defaults(), *desktopFiles_, [](Page& page, const std::string& url) {
    // Only a PageView has a web view to download through; for another kind of page, or a view
    // without one, the answer is false and nothing starts.
    auto* view = dynamic_cast<PageView*>(&page);
    if (!view || !view->webView()) return false;
    // WebKit returns a reference that the caller must drop. Dropping it does not stop the
    // download, and afterwards the pointer is only compared with null, never followed.
    WebKitDownload* download = webkit_web_view_download_uri(view->webView(), url.c_str());
    if (download) g_object_unref(download);
    return download != nullptr;
  });
  calls_->plug(BrowserCallDispatcher::Group::downloads, downloadCalls_.get());
  siteDataRemover_ = std::make_unique<SharedSiteDataRemover>();
  // Works on the remover by reference, so the remover is made before it and reset after it.
  browsingDataCalls_ = std::make_unique<BrowsingDataCalls>(*siteDataRemover_);
  calls_->plug(BrowserCallDispatcher::Group::browsingData, browsingDataCalls_.get());
  ExtensionEngine::Options options;
  // Extensions keep their pages' data in the shared store whatever space is current, each extension in
  // its own origin there.
  options.session = spaceStores.session(Space::defaultID);
  options.language = InterfaceLanguage::locale();
  options.sandboxFolders = {ExtensionsFolder::defaultRoot()};
  // Test runs get unpacked extensions' short alarm delays.
  options.testRun = Storage::isProbe();
  // The engine takes the manager as its delegate and the manager then gets the engine, so each
  // knows the other from here on. The destructor undoes the second half with leaveEngine before it
  // resets the engine.
  engine_ = std::make_unique<ExtensionEngine>(*manager_, clock, std::move(options));
  manager_->useEngine(*engine_);
  // Has to follow the engine: the handlers made there register as its observers, and their
  // callbacks ask it for contexts, backgrounds and databases.
  plugShimGroups();
  // A sign-in flow belongs to the running extension: disabling, removing or reloading it ends the flow.
  unloaded_ = engine_->contexts().unloaded().connect([this](const std::string& id) { webAuth_->end(id); });
  store_ = std::make_unique<ExtensionStore>(*manager_, ExtensionsFolder(ExtensionsFolder::defaultRoot()),
                                            Storage::defaults(), Storage::isProbe(), InterfaceLanguage::locale());
  // Both pointers lead into store_, so they are cleared before the store is reset.
  manager_->useStore(&store_->installer(), &store_->packages());
  newTab_ = std::make_unique<NewTabOverride>(*manager_, Storage::defaults());
  // Built on the store's relay, as is the offer model below, whose function keeps a pointer to it.
  // Both must be gone before store_.
  storePages_ = std::make_unique<StorePageWiring>(*manager_, store_->relay());
  storePages_->provideScript();
  storeOffer_ = std::make_unique<StoreOfferModel>(
      *manager_, [relay = &store_->relay()](std::string_view url) { return relay->isStoreItem(url); });
}

// The namespaces of the extension's own contexts: its side panel, offscreen document, background and
// the list of them. Each ends what it holds of an extension when that extension stops running.
void ExtensionWiring::plugShimGroups() {
  sidePanelCalls_ = std::make_unique<SidePanelCalls>();
  offscreenCalls_ = std::make_unique<OffscreenCalls>(clock_, [this](const std::string& url) -> std::shared_ptr<Page> {
    // An address the manager has no configuration for gives no page, and the caller gets null.
    auto configuration = manager_->configurationFor(url);
    if (!configuration) return nullptr;
    // One of the extension's pages, attached to the engine like its tabs, never placed in a window.
    auto page = std::make_shared<PageView>(PageSetup::of(*configuration, engine_.get()));
    page->load(url);
    return page;
  });
  ContextCalls::Sources sources;
  sources.popup = [this]() -> std::optional<std::pair<std::string, std::string>> {
    // popupSource_ is read at call time because it is set from outside after this object is made.
    // The result is empty in three cases: no source is set, no popup is open, or the popup's
    // extension is not running.
    auto open = popupSource_ ? popupSource_() : std::nullopt;
    auto running = open ? manager_->context(open->first) : nullptr;
    if (!running) return std::nullopt;
    // The source gives the extension's record id and the page's address; what goes out is the
    // running context's id and the address in its chrome form.
    return std::pair(running->id(), ExtensionManager::chromeURL(open->second));
  };
  sources.offscreen = [this](const std::string& id) -> std::optional<std::string> {
    // The page is borrowed for this call only; offscreenCalls_ keeps it.
    const Page* page = offscreenCalls_->page(id);
    if (!page) return std::nullopt;
    return ExtensionManager::chromeURL(page->url());
  };
  contextCalls_ = std::make_unique<ContextCalls>(std::move(sources));
  BackgroundCalls::Loads loads;
  loads.has = [this](const std::string& id) {
    // True only for an extension that is running and declares some kind of background. One that is
    // stopped and one without a background both give false.
    auto context = engine_->contexts().context(id);
    return context && context->extension().background().kind != ExtensionBackground::Kind::none;
  };
  loads.load = [this](const std::string& id, std::function<void(std::optional<std::string>)> done) {
    engine_->loadBackground(id, std::move(done));
  };
  loads.quietFor = [this](const std::string& id) { return engine_->backgroundQuietFor(id); };
  backgroundCalls_ = std::make_unique<BackgroundCalls>(clock_, std::move(loads));
  // The engine keeps these as observers, so the destructor removes them while both the engine and
  // the handlers still exist.
  engine_->addObserver(sidePanelCalls_.get());
  engine_->addObserver(offscreenCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::sidePanel, sidePanelCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::offscreen, offscreenCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::contexts, contextCalls_.get());
  calls_->plug(BrowserCallDispatcher::Group::background, backgroundCalls_.get());
  // The file system is looked up through the engine for the id asked about, so this handler is
  // reset before the engine.
  fileSystemCalls_ = std::make_unique<FileSystemCalls>(
      [this](const std::string& id) { return engine_->apis().databases().fileSystem(id); });
  calls_->plug(BrowserCallDispatcher::Group::fileSystem, fileSystemCalls_.get());
}

// Each test extension gets an id made from its folder's name.
void ExtensionWiring::loadTestExtensions() {
  // Outside a test run the variable has no effect, even when it is set.
  const char* list = g_getenv("TOLVA_TEST_EXTENSIONS");
  if (!Storage::isProbe() || !list) return;
  std::string rest = list;
  while (!rest.empty()) {
    // Takes one folder off the front per turn. "/a/one::/b/two" gives "/a/one", then an empty
    // entry that is skipped, then "/b/two". With no colon left, substr takes all that remains and
    // rest becomes empty, which ends the loop.
    const auto colon = rest.find(':');
    const std::string folder = rest.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    // Eight hex digits and the terminating zero take 9 of the 16 bytes, as the hash is 32 bits
    // wide.
    char id[16];
    // Only the last part of the path is hashed, so moving the parent folder leaves the id as it
    // was. The finished id is "local-" and eight digits.
    g_snprintf(id, sizeof id, "%08x", g_str_hash(std::filesystem::path(folder).filename().c_str()));
    // A folder that fails to load is only logged, and the loop goes on to the next.
    if (auto loaded = engine_->load(folder, std::string("local-") + id); !loaded)
      g_warning("Test extension %s did not load: %s", folder.c_str(), loaded.error().message.c_str());
  }
}

// The resets are written out because the reverse of the header's order would not do: preparation_,
// for one, is declared after the engine but is used by the manager.
ExtensionWiring::~ExtensionWiring() {
  // The slot uses webAuth_, which is reset below while the engine that sends the signal is still
  // alive.
  unloaded_.disconnect();
  // First of the owned objects to go, since it points at the handlers reset after it.
  calls_.reset();
  permissionCalls_.reset();
  settingCalls_.reset();
  bookmarkCalls_.reset();
  historyCalls_.reset();
  sessionCalls_.reset();
  tabGroupCalls_.reset();
  identityCalls_.reset();
  // Offscreen pages are attached to the engine: they go before it.
  engine_->removeObserver(sidePanelCalls_.get());
  // Taken off the engine before the handlers are reset, so that it is not left with pointers to
  // freed observers.
  engine_->removeObserver(offscreenCalls_.get());
  backgroundCalls_.reset();
  fileSystemCalls_.reset();
  contextCalls_.reset();
  offscreenCalls_.reset();
  sidePanelCalls_.reset();
  notificationCalls_.reset();
  notifications_.reset();
  speechCalls_.reset();
  fontSettingCalls_.reset();
  managementCalls_.reset();
  reportCalls_.reset();
  userScriptCalls_.reset();
  webAuth_.reset();
  manager_->usePopups(nullptr);
  popups_.reset();
  downloadCalls_.reset();
  browsingDataCalls_.reset();
  siteDataRemover_.reset();
  desktopFiles_.reset();
  // The engine may still ask its delegate while it goes: the manager stays until after it.
  storeOffer_.reset();
  storePages_.reset();
  newTab_.reset();
  // Clears the pointers to the store's installer and packages while they are still valid.
  manager_->useStore(nullptr, nullptr);
  store_.reset();
  // The manager lets go of the engine first, so it holds no link to it once the engine is reset.
  manager_->leaveEngine();
  engine_.reset();
  manager_->usePreparation(nullptr);
  manager_.reset();
}

void ExtensionWiring::fillServices(BrowserServices& services) {
  manager_->fillServices(services);
}

// Call it before windowReady. The browser is only borrowed, and detach must run before it goes.
void ExtensionWiring::attach(Browser& browser) {
  browser_ = &browser;
  manager_->attach(browser);
  newTab_->attach(&browser);
  storePages_->attach(browser);
  storeOffer_->attach(&browser);
}

Gtk::Widget* ExtensionWiring::settingsPage() {
  // The hook keeps the browser known at this moment. On a page made before attach, openTab does
  // nothing.
  Browser* browser = browser_;
  ExtensionsPageModel::Hooks hooks;
  hooks.openTab = [browser](const std::string& url) {
    if (!browser) return;
    browser->panels.close(PanelsModel::Panel::settings);
    browser->openTab(url, Focus::select, Placement::afterCurrent, nullptr);
  };
  hooks.chooseFolder = [this](std::function<void(const std::filesystem::path&)> chosen) {
    chooseUnpacked(std::move(chosen));
  };
  auto model = std::make_unique<ExtensionsPageModel>(*manager_, *newTab_, store_->relay().storeHome(), std::move(hooks));
  // A managed widget belongs to the container it is put in, so the caller must place it and not
  // delete it. The model goes with the page.
  return Gtk::make_managed<ExtensionsPage>(std::move(model), prefs_);
}

void ExtensionWiring::chooseUnpacked(std::function<void(const std::filesystem::path&)> chosen) {
  // The one open dialog is held until it answers; a second ask while it shows does nothing.
  static Glib::RefPtr<Gtk::FileChooserNative> open;
  if (open) return;
  open = Gtk::FileChooserNative::create(tr("Choose the folder that holds the extension's manifest.json."),
                                        Gtk::FileChooser::Action::SELECT_FOLDER, tr("Load Extension"), tr("Cancel"));
  // The window is known only between windowReady and detach; at other times the dialog opens
  // without a parent.
  if (window_) open->set_transient_for(*window_);
  open->set_modal(true);
  // The handler captures a bare pointer because a counted one, held by the dialog's own signal,
  // would keep the dialog alive for good.
  Gtk::FileChooserNative* chooser = open.get();
  // `chosen` runs only when a folder is accepted and has a local path. On cancel, or for a
  // location without such a path, it is not called at all.
  chooser->signal_response().connect([chooser, chosen = std::move(chosen)](int response) {
    if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
      if (auto file = chooser->get_file(); file && !file->get_path().empty()) chosen(file->get_path());
    chooser->hide();
    // Dropping the last reference here would destroy the dialog inside its own signal, so that
    // waits for the main loop to be idle. Until then a new ask still counts as a second one and is
    // ignored.
    Glib::signal_idle().connect_once([] { open.reset(); });
  });
  chooser->show();
}

void ExtensionWiring::windowReady(Gtk::Window& window) {
  window_ = &window;
  // Each question finds the browser window when its turn comes: the one at start may be gone by then.
  manager_->questions().setPresenter([](const ExtensionQuestions::Question& question, std::function<void(bool)> answer) {
    QuestionWindow::show(nullptr, question.title, question.detail, question.yes, question.no, std::move(answer));
  });
  // Once per run, after the start-up loads; it does nothing when the last check is recent.
  manager_->startUp([this] {
    // The flag is set before the check begins and is not cleared again, so another windowReady on
    // this object does not repeat the check.
    if (updatesChecked_) return;
    updatesChecked_ = true;
    store_->updater().checkForUpdates(Storage::defaults(), clock_.wallNow());
  });
}

// Undoes attach and windowReady but destroys nothing: the objects stay for the destructor and only
// lose their links to the browser and the window. The manager is detached last, after the parts
// built on it.
void ExtensionWiring::detach() {
  window_ = nullptr;
  webAuth_->detach();
  storePages_->detach();
  storeOffer_->attach(nullptr);
  newTab_->attach(nullptr);
  browser_ = nullptr;
  manager_->questions().setPresenter(nullptr);
  manager_->detach();
}

}  // namespace tolva
