#include "app/Program.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <gdk/gdk.h>
#include <giomm/dbusconnection.h>
#include <glibmm/main.h>

#include "app/ApplicationPowerKeeper.h"
#include "app/BookmarkWiring.h"
#include "app/BrowserBinding.h"
#include "app/ExtensionKeys.h"
#include "app/ExtensionTabsWiring.h"
#include "app/ExtensionToolbarWiring.h"
#include "app/ExtensionWiring.h"
#include "app/MonitorScreens.h"
#include "browser/PageStarts.h"
#include "browser/extension_models/ExtensionManager.h"
#include "browser/extension_models/NewTabOverride.h"
#include "browser/extension_models/WebAuthFlows.h"
#include "core/Soon.h"
#include "extensions/engine/ExtensionApis.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"
#include "browser/extension_calls/IdleCalls.h"
#include "browser/extension_calls/NamespaceCalls.h"
#include "browser/extension_calls/PowerCalls.h"
#include "browser/extension_calls/SearchCalls.h"
#include "browser/extension_calls/SystemInfoCalls.h"
#include "browser/extension_calls/TabPositionCalls.h"
#include "browser/extension_models/ExtensionTabAdapters.h"
#include "browser/TabSleep.h"
#include "extensions/NativeMessagingService.h"
#include "platform/SessionIdleMonitor.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "app/PasswordWiring.h"
#include "browser/welcome/BrowserImport.h"
#include "browser/welcome/WelcomeBrowserImport.h"
#include "app/SettingsWiring.h"
#include "app/VideoWiring.h"
#include "app/TolvaApp.h"
#include "app/WelcomeWiring.h"
#include "app/Wiring.h"
#include "browser/Browser.h"
#include "browser/PreferencesAddressResolver.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "core/WriteFailures.h"
#include "core/WriteQueue.h"
#include "pages/FrameRate.h"
#include "pages/PageDelegate.h"
#include "pages/PageSheets.h"
#include "pages/SpaceStores.h"
#include "pages/PageView.h"
#include "pages/Tab.h"
#include "panels/DownloadsPanel.h"
#include "panels/HiddenPanel.h"
#include "browser/gestures/BrowserPull.h"
#include "browser/HiddenElements.h"
#include "browser/LinkPeek.h"
#include "window/PeekLayer.h"
#include "window/PullDisc.h"
#include "panels/HistoryPanel.h"
#include "panels/SiteCardPanel.h"
#include "places/Bookmarks.h"
#include "places/Favicons.h"
#include "platform/DesktopFiles.h"
#include "platform/MediaRegistry.h"
#include "shield/FilterLists.h"
#include "shield/Shield.h"
#include "strip/SideBar.h"
#include "strip/SpaceMenu.h"
#include "strip/TabBar.h"
#include "window/Appearance.h"
#include "window/CapturePrompt.h"
#include "window/StoreOfferBar.h"
#include "window/FindBar.h"
#include "window/LinkBubble.h"
#include "window/MainWindow.h"
#include "window/SharePopover.h"
#include "window/Omnibox.h"
#include "window/Stage.h"
#include "updater/InstalledCopy.h"
#include "updater/ProgramRelaunch.h"
#include "updater/ReleaseFeed.h"
#include "updater/ReleaseSignature.h"
#include "updater/ReleaseTransfers.h"
#include "updater/Updater.h"

namespace tolva {

namespace {

// A failed write of a store that holds what the person made is told in the window, the one before the
// browser existed too.
void tellWriteFailures(WriteFailures& failures, Browser& browser) {
  auto tell = [&browser](const WriteFailure& failure) {
    if (auto text = WriteFailures::notice(failure); !text.empty()) browser.toast.announce(text);
  };
  failures.reported.connect(sigc::track_obj(tell, browser));
  if (auto last = failures.last()) tell(*last);
}

// The history panel is up while the browser is recalling; each opening makes it afresh.
void placeHistory(MainWindow& window, Browser& browser, History& history, Favicons& icons) {
  using Layer = Panels::Layer;
  using Panel = PanelsModel::Panel;
  auto* panels = &window.panels();
  auto follow = [panels, &browser, &history, &icons](bool historyShown) {
    if (!historyShown) {
      // Not inside the panel's own click: it goes after the event.
      Soon::run([panels, &browser] {
        if (!browser.panels.historyShown()) panels->hide(Layer::history);
      });
      return;
    }
    if (panels->shown(Layer::history)) return;
    HistoryPanel::Actions actions;
    actions.close = [&browser] { browser.panels.close(Panel::history); };
    actions.go = [&browser](const std::string& url) {
      browser.panels.close(Panel::history);
      if (Tab* tab = browser.current()) tab->go(url);
    };
    actions.clearHistory = [&browser] { browser.clearing.clearHistory(); };
    actions.signOut = [&browser] { browser.clearing.signOutEverywhere(); };
    actions.clearCache = [&browser] { browser.clearing.clearCache(); };
    auto panel = std::make_unique<HistoryPanel>(history, icons, actions, browser.panels.historySearch());
    panel->searchChanged.connect([&browser](const std::string& text) { browser.panels.historySearch.set(text); });
    panels->show(Layer::history, std::move(panel), [&browser] { browser.panels.close(Panel::history); });
  };
  browser.panels.historyShown.changed.connect(sigc::track_obj(follow, window));
  if (browser.panels.historyShown()) follow(true);
}

// The downloads panel is up while the browser shows downloads; each opening makes it afresh.
void placeDownloads(MainWindow& window, Browser& browser) {
  using Layer = Panels::Layer;
  using Panel = PanelsModel::Panel;
  auto* panels = &window.panels();
  auto files = std::make_shared<DesktopFiles>();
  auto follow = [panels, &browser, files](bool shown) {
    if (!shown) {
      Soon::run([panels, &browser] {
        if (!browser.panels.downloadsShown()) panels->hide(Layer::downloads);
      });
      return;
    }
    if (panels->shown(Layer::downloads)) return;
    auto model = std::make_unique<DownloadsPanelModel>(
        browser.downloads.list(), browser.downloads.downloading, *files,
        [&browser] { return browser.spacesModel.downloadsFolder(browser.prefs()); },
        [&browser] { return browser.clock().wallNow(); });
    auto close = [&browser] { browser.panels.close(Panel::downloads); };
    panels->show(Layer::downloads, std::make_unique<DownloadsPanel>(std::move(model), close), close);
  };
  browser.panels.downloadsShown.changed.connect(sigc::track_obj(follow, window));
  if (browser.panels.downloadsShown()) follow(true);
}

// The review of the current site's hidden elements is up while the browser says so.
void placeReview(MainWindow& window, Browser& browser, HiddenElements* hidden) {
  if (!hidden) return;
  using Layer = Panels::Layer;
  using Panel = PanelsModel::Panel;
  auto* panels = &window.panels();
  auto follow = [panels, &browser, hidden](bool shown) {
    if (!shown) {
      Soon::run([panels, &browser] {
        if (!browser.panels.reviewing()) panels->hide(Layer::review);
      });
      return;
    }
    if (panels->shown(Layer::review)) return;
    auto close = [&browser] { browser.panels.close(Panel::review); };
    panels->show(Layer::review, std::make_unique<HiddenPanel>(*hidden, close), close);
  };
  browser.panels.reviewing.changed.connect(sigc::track_obj(follow, window));
  if (browser.panels.reviewing()) follow(true);
}

// The link peek and the pull's arrow lie over the page stage.
void placePeekAndPull(MainWindow& window, Browser& browser, BrowserPull* pull,
                      const std::function<Gtk::Widget*(Page&)>& pageWidget) {
  auto* layer = Gtk::make_managed<PeekLayer>();
  layer->onClose = [&browser] { LinkPeek::close(browser); };
  layer->onPromote = [&browser] { LinkPeek::promote(browser); };
  window.stage().add_overlay(*layer);
  auto show = [layer, pageWidget](const std::shared_ptr<Tab>& tab) {
    Page* page = tab ? tab->page() : nullptr;
    layer->show(page && pageWidget ? pageWidget(*page) : nullptr);
  };
  browser.peekTab.changed.connect(sigc::track_obj(show, *layer));
  show(browser.peekTab());
  if (!pull) return;
  auto* disc = Gtk::make_managed<PullDisc>();
  window.stage().add_overlay(*disc);
  pull->attach(window.stage());
  pull->shown.changed.connect(sigc::track_obj([disc](const std::optional<PagePull::Pull>& now) { disc->follow(now); }, *disc));
}

// The tab list follows the sidebar setting, also while running: the one the setting asks for is built
// and the other one goes.
void placeList(MainWindow& window, Browser& browser, const Preferences& prefs, BookmarkWiring& bookmarks,
               ExtensionToolbarWiring* extensions) {
  const bool side = prefs.sidebar.get();
  if (window.list() && window.listIsSidebar() == side) return;
  if (side) {
    auto* list = Gtk::make_managed<SideBar>(browser);
    bookmarks.fillDropdown(list->bookmarksPopover());
    if (extensions) list->extensionPlace().append(*extensions->makeSlot(Gtk::PositionType::RIGHT));
    window.setList(*list, true);
  } else {
    auto* list = Gtk::make_managed<TabBar>(browser);
    bookmarks.fillDropdown(list->bookmarksPopover());
    if (extensions) list->extensionPlace().append(*extensions->makeSlot(Gtk::PositionType::BOTTOM));
    window.setList(*list, false);
  }
}

// Where the updater looks and whom it trusts: the feed address and release key are settings with built-in
// values; a test run may name its own feed, served over plain http on this machine.
ReleaseTransfers::Settings updateSettings(Defaults& store) {
  ReleaseTransfers::Settings settings;
  settings.publicKey = store.string(ReleaseSignature::keySetting).value_or(ReleaseSignature::builtInKey);
  settings.feedAddress = ReleaseFeed::defaultAddress;
  if (auto address = store.string("update.feed"); address && address->rfind("https://", 0) == 0 &&
                                                     !ReleaseFeed::hostOf(*address).empty())
    settings.feedAddress = *address;
  const char* testFeed = std::getenv("TOLVA_FEED");
  if (Storage::isProbe() && testFeed && !ReleaseFeed::hostOf(testFeed).empty()) {
    settings.feedAddress = testFeed;
    settings.allowHttp = true;
  }
  if (const char* halt = std::getenv("TOLVA_UPDATE_HALT"); Storage::isProbe() && halt) settings.haltAt = halt;
  settings.noExchange = Storage::isProbe() && std::getenv("TOLVA_UPDATE_NO_EXCHANGE");
  return settings;
}

// Ctrl held on the keyboard now: a search then opens in a new tab, as a bookmark does.
bool ctrlHeld() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
  return keyboard && (gdk_device_get_modifier_state(keyboard) & GDK_CONTROL_MASK) != 0;
}

// The look is in force before any window and before the settings first apply theirs: the style sheet goes
// on the display first.
std::unique_ptr<Appearance> installedAppearance() {
  auto appearance = std::make_unique<Appearance>();
  appearance->install();
  return appearance;
}

}  // namespace

void Program::prepare() {
  InterfaceLanguage::restore();
  InterfaceLanguage::awaitPredecessor();
}

Program::Program(TolvaApp& app, Clock& clock)
    : app_(app),
      clock_(clock),
      writes_(WriteQueue::shared()),
      writeFailures_(WriteFailures::shared()),
      spaceStores_(SpaceStores::shared()),
      appearance_(installedAppearance()),
      shield_(Shield::make()),
      filterLists_(std::make_unique<FilterLists>(Storage::defaults(), *shield_, Shield::folder(), clock_)),
      favicons_(std::make_unique<Favicons>(Favicons::folder(), clock_)),
      prefs_(std::make_unique<Preferences>(Storage::defaults(), *this, Preferences::Environment::current())),
      extensions_(std::make_unique<ExtensionWiring>(*prefs_, clock_, spaceStores_)),
      pages_(*this, delegate_, *prefs_, &extensions_->engine()) {
  app_.quitOnSignals();
  nativeMessaging_ = std::make_unique<NativeMessagingService>(
      NativeHostManifests(NativeHostManifests::defaultFolders()), clock_);
  nativeMessaging_->useBrowser(&extensions_->calls());
  extensions_->engine().setNativeMessaging(nativeMessaging_.get());
  // Then the chosen look.
  auto& prefs = *prefs_;
  appearance_->apply(prefs.look.get());
  favicons_->setDark(appearance_->dark());
  appearance_->changed.connect([this, alive = lifetime_.token()](bool dark) {
    favicons_->setDark(dark);
    favicons_->forgetMissing();
    // A moment later, once the window has taken the new look.
    Glib::signal_timeout().connect_once([this, alive] {
      if (!alive.expired() && wiring_) wiring_->refreshIcons();
    }, 300);
  });

  // Pages, history, icons and blocking first: the browser's page maker records into the history.
  wiring_ = std::make_unique<Wiring>(app_, pages_, prefs, clock_, writes_, spaceStores_, *favicons_, *shield_,
                                     extensions_.get());
  // Test runs never reach the internet; they keep the bundled lists.
  if (!Storage::isProbe()) filterLists_->refreshIfDue();
  // What the browser asks of its neighbours that exist before it: handed in as it is made.
  addresses_ = std::make_unique<PreferencesAddressResolver>(prefs);
  BrowserServices services;
  services.addresses = addresses_.get();
  services.floatingVideo = wiring_->video();
  services.tabIcons = this;
  extensions_->fillServices(services);
  services.newTabPage = &extensions_->newTab();
  services.extensionPages = &extensions_->manager();
  services.extensionTabMenu = &extensions_->manager();
  services.signInFlows = &extensions_->webAuth();
  browser_ = std::make_unique<Browser>(wiring_->pageMaker(), std::move(services), clock_);
  browser_->attachPreferences(prefs);
  extensions_->attach(*browser_);
  bookmarks_ = std::make_unique<Bookmarks>(Storage::supportFolder() / Bookmarks::fileName);
  bookmarks_->load();
  browser_->bookmarks = bookmarks_.get();
  browser_->spaces.spaceData = &spaceStores_;
  browser_->attachPages(delegate_);
  browser_->questions.dialogs = std::make_shared<PageSheets>();
  tellWriteFailures(writeFailures_, *browser_);

  // The window side: menus and commands now, the window's views once it is made.
  binding_ = std::make_unique<BrowserBinding>(*browser_, prefs, app_, [](Page& page) -> Gtk::Widget* {
    auto* view = dynamic_cast<PageView*>(&page);
    return view ? view->widget() : nullptr;
  });
  browser_->useWindowControl(binding_.get());  // made after the browser; taken back before it goes
  bookmarkViews_ = std::make_unique<BookmarkWiring>(*browser_, *bookmarks_, *favicons_);
  app_.windowMade = [this](MainWindow& window) { windowMade(window); };

  wiring_->attach(*browser_);
  binding_->watchHistoryLines(wiring_->history(), *favicons_);
  // Commands the browser model leaves to the program's parts: Ctrl+Z in hide mode takes back the newest
  // hidden element of the site; Float Video floats the playing video.
  binding_->fallback = [this](Command command, int) {
    if (!wiring_) return;
    if (command == Command::undoVeil) {
      if (HiddenElements* hidden = wiring_->hidden()) hidden->undoVeil();
    } else if (command == Command::floatVideo) {
      if (auto* video = wiring_->video()) video->floatCommand();
    }
  };
  {
    PasswordWiring* passwords = wiring_->passwords();
    browserImport_ = std::make_unique<BrowserImport>(BrowserImport::Stores{
        bookmarks_.get(), &wiring_->history(), favicons_.get(), passwords ? &passwords->passwords() : nullptr});
    if (passwords) passwords->useImport(browserImport_.get());
    if (passwords) passwords->useIcons(favicons_.get());
    bookmarkViews_->useImport(browserImport_.get());
    welcomeImport_ = std::make_unique<WelcomeBrowserImport>(*browserImport_);
    welcome_ = std::make_unique<WelcomeWiring>(*browser_, prefs, welcomeImport_.get());
  }
  {
    const InstalledCopy running = InstalledCopy::running();
    installFolder_ = running.folder;
    updateTransfers_ = std::make_unique<ReleaseTransfers>(updateSettings(Storage::defaults()), running);
    Updater::Services services = updateTransfers_->services();
    services.startAgain = [folder = running.folder] { return ProgramRelaunch::start(folder); };
    services.quit = [this] { app_.quit(); };
    const bool ownFeed = Storage::isProbe() && std::getenv("TOLVA_FEED");
    updater_ = std::make_unique<Updater>(clock_, Storage::defaults(), std::move(services),
                                         Updater::Facts{running.kind, running.version(), running.build(), ownFeed,
                                                        running.unwritableFolder.string()});
  }
  browser_->spaces.begin();
  browser_->session.restore();
  if (prefs.usesSpaces.get()) browser_->spaces.loadParked();
  extensionTabs_ = std::make_unique<ExtensionTabsWiring>(*browser_, *extensions_);
  extensionToolbar_ = std::make_unique<ExtensionToolbarWiring>(*browser_, *extensions_, clock_);
  // After the session is restored: tab sleeping and the automation harness.
  wiring_->start(updater_.get(), extensionToolbar_.get(), [this](const std::string& url) {
    if (binding_) binding_->openLittle(url, false);
  });
  plugExtensionExtras();
  updater_->start([this](const std::string& text) {
    if (browser_) browser_->toast.announce(text);
  });
}

Program::~Program() {
  lifetime_.end();
  app_.windowMade = nullptr;
  unplugExtensionExtras();
  extensionTabs_.reset();
  welcome_.reset();
  welcomeImport_.reset();
  if (PasswordWiring* passwords = wiring_ ? wiring_->passwords() : nullptr) {
    passwords->useImport(nullptr);
    passwords->useIcons(nullptr);
  }
  if (bookmarkViews_) bookmarkViews_->useImport(nullptr);
  browserImport_.reset();
  if (browser_) browser_->useWindowControl(nullptr);
  binding_.reset();
  bookmarkViews_.reset();
  if (wiring_) wiring_->detach();
  extensionToolbar_.reset();  // after the automation that drives it
  if (extensions_) extensions_->detach();
  // The updater's notices go to the browser: it goes first. An old copy a swap left beside the install
  // folder goes once the whole program is gone (main), when this run holds the fewest of its files open.
  updater_.reset();
  updateTransfers_.reset();
  browser_.reset();
  // The history outlives the pages that record into it.
  wiring_.reset();
  extensions_->engine().setNativeMessaging(nullptr);
  nativeMessaging_->useBrowser(nullptr);
  nativeMessaging_.reset();
}

void Program::plugExtensionExtras() {
  idle_ = std::make_unique<SessionIdleMonitor>(app_.get_dbus_connection() ? app_.get_dbus_connection()->gobj() : nullptr);
  power_ = std::make_unique<ApplicationPowerKeeper>(app_.gobj());
  ExtensionTabAdapters& adapters = extensionTabs_->adapters();
  tabPositionCalls_ = std::make_unique<TabPositionCalls>([&adapters] { return adapters.openTabs(); },
                                                         [this](Tab& tab) {
                                                           if (TabSleep* sleep = wiring_->sleep()) sleep->sleep(tab);
                                                         });
  searchCalls_ = std::make_unique<SearchCalls>(ctrlHeld);
  idleCalls_ = std::make_unique<IdleCalls>(*idle_);
  // A hold ends with the extension's run: switched off, removed or reloaded.
  powerCalls_ = std::make_unique<PowerCalls>(*power_, extensions_->engine().contexts().unloaded());
  tabExtras_ = std::make_unique<NamespaceCalls>();
  tabExtras_->add("tabs", *tabPositionCalls_);
  tabExtras_->add("search", *searchCalls_);
  tabExtras_->add("idle", *idleCalls_);
  tabExtras_->add("power", *powerCalls_);
  systemCalls_ = std::make_unique<SystemInfoCalls>(MachineFacts::read, MonitorScreens::list);
  extensions_->calls().plug(BrowserCallDispatcher::Group::tabExtras, tabExtras_.get());
  extensions_->calls().plug(BrowserCallDispatcher::Group::systemInfo, systemCalls_.get());
}

void Program::unplugExtensionExtras() {
  if (!tabExtras_) return;
  extensions_->calls().plug(BrowserCallDispatcher::Group::tabExtras, nullptr);
  extensions_->calls().plug(BrowserCallDispatcher::Group::systemInfo, nullptr);
  systemCalls_.reset();
  tabExtras_.reset();
  powerCalls_.reset();
  idleCalls_.reset();
  searchCalls_.reset();
  tabPositionCalls_.reset();
  power_.reset();
  idle_.reset();
}

void Program::windowMade(MainWindow& window) {
  binding_->attach(window);
  if (extensionTabs_) extensionTabs_->attach(window);
  if (extensionToolbar_) extensionToolbar_->attach(window);
  placeHooks(window);
  ExtensionKeys::place(window, extensions_->engine().apis().commands(), [this] {
    auto& tabs = extensions_->engine().tabs();
    auto* tab = tabs.activeTab();
    return tab ? tabs.describe(*tab) : nlohmann::json();
  }, lifetime_.token());
  placeList(window, *browser_, *prefs_, *bookmarkViews_, extensionToolbar_.get());
  // With the list folded away there is no card to slide to: "New Space…" asks in a dialog.
  browser_->spaces.askNewSpace = [this] { SpaceMenu::newSpaceDialog(*browser_, app_.window()); };
  // Later, not inside the change: the change may come from a control of the list being replaced.
  prefs_->sidebar.changed.connect(sigc::track_obj(
      [this, &window](const bool&) {
        Soon::run(sigc::track_obj([this, &window] {
          placeList(window, *browser_, *prefs_, *bookmarkViews_, extensionToolbar_.get());
        }, window));
      },
      window));
  auto* find = Gtk::make_managed<FindBar>(*browser_);
  find->set_valign(Gtk::Align::START);
  find->set_halign(Gtk::Align::END);
  window.stage().add_overlay(*find);
  Gtk::make_managed<LinkBubble>(browser_->linkStatus())->placeOver(window.stage());
  window.stage().add_overlay(*Gtk::make_managed<SharePopover>(*browser_));
  window.stage().add_overlay(*Gtk::make_managed<SiteCardPanel>(*browser_, window));
  window.notices().prompt().append(*Gtk::make_managed<CapturePrompt>(*browser_));
  window.notices().prompt().append(*Gtk::make_managed<StoreOfferBar>(extensions_->storeOffer()));
  auto* omnibox = Gtk::make_managed<Omnibox>(*browser_);
  omnibox->signal_map().connect([omnibox] { omnibox->shown(); });
  window.omniboxPlace().append(*omnibox);
  placeHistory(window, *browser_, wiring_->history(), *favicons_);
  placeDownloads(window, *browser_);
  placeReview(window, *browser_, wiring_->hidden());
  placePeekAndPull(window, *browser_, wiring_->pull(), [](Page& page) -> Gtk::Widget* {
    auto* view = dynamic_cast<PageView*>(&page);
    return view ? view->widget() : nullptr;
  });
  SettingsWiring::place(window, *browser_, *prefs_, *shield_, *filterLists_, *updater_,
                        [this] { return extensions_->settingsPage(); },
                        [this] { return extensions_->manager().passwordSavingOwner(); },
                        &extensions_->manager().changed());
  bookmarkViews_->place(window);
  if (PasswordWiring* passwords = wiring_->passwords()) passwords->place(window);
  if (VideoWiring* video = wiring_->video()) video->attachWindow(window);
  welcome_->place(window);
  extensions_->windowReady(window);
  // A page process reads the media plug-ins' cache the first time a response has a type it cannot show
  // (a download, say), and scans every plug-in itself when the cache is stale: bring it up to date from the
  // start, once the window is up, so even a download typed first finds it ready.
  Glib::signal_idle().connect_once([] { MediaRegistry::refreshInBackground(); }, Glib::PRIORITY_LOW);
}

// The window's commands and key state: the list under a sign-in box first (Escape takes it away before
// anything else it does), then the browser. The window may outlive the program at the very end.
void Program::placeHooks(MainWindow& window) {
  auto alive = lifetime_.token();
  window.perform = [this, alive](Command command, int argument) {
    if (alive.expired()) return;
    if (PasswordWiring* passwords = wiring_->passwords(); passwords && passwords->perform(command, argument)) return;
    if (binding_) binding_->perform(command, argument);
  };
  window.keySeen = [this, alive](bool ends) {
    if (alive.expired()) return;
    if (PageStarts* starts = wiring_->starts()) starts->keySeen(ends);
  };
  window.keyState = [this, alive] {
    KeyState state;
    if (alive.expired()) return state;
    if (binding_) state = binding_->keyState();
    if (PasswordWiring* passwords = wiring_->passwords()) passwords->markKeys(state);
    return state;
  };
}

bool Program::isShown(const Tab& tab) const {
  return browser_ && browser_->tabList.activeID() && *browser_->tabList.activeID() == tab.id();
}

PageView* Program::openWindow(Tab& opener, PageView& openerPage, const std::string& url) {
  return delegate_.openWindow(opener, openerPage, url);
}

Tab::Icon Program::icon(const std::string& key) const { return favicons_->texture(key); }

bool Program::dark() const { return appearance_->dark(); }

void Program::applyLook(Look look) {
  if (appearance_) appearance_->apply(look);
}

void Program::filterListInterval(double hours) {
  if (filterLists_) filterLists_->setInterval(hours);
}

void Program::installIfWaiting() {
  if (updater_) updater_->installIfWaiting();
}

void Program::applyPages120(bool previous) { FrameRate::apply(previous); }

void Program::relaunch() {
  // Test runs change language in place, unless one asks for the real relaunch.
  if (Storage::isProbe() && !std::getenv("TOLVA_LANGUAGE_RELAUNCHES")) return;
  // The same start as after an update, through the install folder: once an update has put a new copy in
  // place, that copy comes back, not the old one this run was started from.
  if (!updater_ || !updater_->relaunch()) g_warning("Tolva could not start again for the new language");
}

// Pages follow the switch once they are set up; until then the pages' wiring reads it when it is made.
void Program::applyAutocorrect(bool on) {
  if (wiring_) Wiring::applySpelling(on);
}

}  // namespace tolva
