/*
 * Hooks each page the browser makes to history, icons, blocking and the page helpers, and ties
 * those helpers to one browser. The constructor sets up what must exist before the first web view,
 * attach() makes the helpers that need a browser, and start() adds sleeping, queued page starts
 * and the bench. Pages can be made at any of these stages, so the handlers test the member
 * pointers when they run instead of capturing the helpers. detach() takes the browser-bound
 * helpers down again, users before what they use.
 */
#include "app/Wiring.h"

#include <set>
#include <utility>
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "app/ExtensionWiring.h"
#include "app/PageSwitches.h"
#include "app/PasskeyWiring.h"
#include "app/PasswordWiring.h"
#include "app/RulesProcess.h"
#include "app/StorePageWiring.h"
#include "app/TolvaApp.h"
#include "app/VideoWiring.h"
#include "bench/BrowserBench.h"
#include "browser/gestures/BrowserPull.h"
#include "browser/HiddenElements.h"
#include "browser/LinkPeek.h"
#include "browser/SiteCard.h"
#include "browser/PageStarts.h"
#include "browser/TabSleep.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/Storage.h"
#include "core/WriteQueue.h"
#include "pages/MemoryWatch.h"
#include "pages/PageBuilder.h"
#include "pages/PageScripts.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"
#include "pages/SpaceStores.h"
#include "pages/Tab.h"
#include "pages/WebContext.h"
#include "places/DownloadList.h"
#include "places/Favicons.h"
#include "places/History.h"
#include "panels/Panels.h"
#include "panels/SiteCardPanel.h"
#include "panels/SiteCardView.h"
#include "shield/HiddenElementStore.h"
#include "shield/Shield.h"
#include "strip/SideBar.h"
#include "strip/TabBar.h"
#include "window/LittleWindow.h"
#include "window/Omnibox.h"
#include "window/MainWindow.h"

namespace tolva {

namespace {

// Null for a Page of another kind; callers must test the result before touching the web view.
PageView* asView(Page& page) { return dynamic_cast<PageView*>(&page); }

// Lives exactly as long as its web view's signal handler.
struct TitleWatch {
  History* history;
  Tab* tab;
};

// Catches titles that change after the load has finished, when record() has already stored the
// earlier one. A null or empty title is passed over, so it cannot blank the entry in the history.
void titleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* watch = static_cast<TitleWatch*>(data);
  if (watch->tab->isPrivate() || watch->tab->bench()) return;
  const char* title = webkit_web_view_get_title(view);
  const char* uri = webkit_web_view_get_uri(view);
  if (title && uri && *title) watch->history->retitle(uri, title);
}

}  // namespace

Wiring::Wiring(TolvaApp& app, PageBuilder& pages, Preferences& prefs, Clock& clock, WriteQueue& writes,
               SpaceStores& spaceStores, Favicons& icons, Shield& shield, ExtensionWiring* extensions)
    : app_(app),
      pages_(pages),
      prefs_(prefs),
      clock_(clock),
      writes_(writes),
      spaceStores_(spaceStores),
      icons_(icons),
      shield_(shield) {
  // Without extensions these three pointers stay null: watchPage() then skips the store pages, and
  // the passwords and the bench are handed null.
  if (extensions) {
    storePages_ = &extensions->storePages();
    extensions_ = &extensions->manager();
    notifications_ = &extensions->notifications();
  }
  // The web-process module must be registered before the first web view exists.
  PageSetup::prepareProcess();
  // Misspelt words are underlined in every page; the program's settings hooks follow the switch from now on.
  applySpelling(prefs_.spellingCorrection());

  shield_.follow(prefs_);
  shield_.compileWith(&RulesProcess::compile);
  // A list that must be compiled (a first start's) waits until the first page has loaded, or a few seconds,
  // so that page does not share the processor with the compiler; a list compiled before loads at once.
  shield_.holdCompiles();
  // Comes after holdCompiles(), since a reload before the hold could start the compile that the
  // first page should not have to compete with.
  shield_.reload();
  // Whichever comes first lifts the hold: this timer, or the first finished load, which cancels it
  // in watchPage().
  compileGrace_ = clock_.after(compileGraceSeconds, [this] { shield_.releaseCompiles(); });

  history_ = std::make_unique<History>();
  history_->load();
  app_.links().atQuit([this] { history_->flush(); });
  // The downloads list is the browser's own; it is written before the browser goes.
  app_.links().atQuit([this] {
    // The quit handler may run after detach(), when browser_ is null and its list can no longer be
    // reached.
    if (browser_) browser_->downloads.list().flush();
  });

  PasswordWiring::provideScript();
  PasskeyWiring::provideScripts();
  passkeys_ = std::make_unique<PasskeyWiring>(prefs_);
  PageScripts::provide(PageScripts::Slot::veil, [](const PageScripts::Switches&) -> std::optional<PageScript> {
    return PageScript{"veil", PageScripts::resource("veil.js"), true, false, PageScript::World::program};
  });
  // Made here and not in attach(), because HiddenElements keeps to this store by reference: the
  // store has to be there before it and outlast it.
  curtain_ = std::make_unique<HiddenElementStore>(Storage::supportFolder() / "hidden.json", clock_);
  app_.links().atQuit([this] {
    curtain_->flush();
    writes_.flush();
  });
  VideoWiring::provideScripts();
  video_ = std::make_unique<VideoWiring>(pages_, prefs_);
  switches_ = std::make_unique<PageSwitches>(pages_, prefs_);
}

void Wiring::applySpelling(bool on) { webkit_web_context_set_spell_checking_enabled(WebContext::shared(), on); }

// detach() may already have run. A second pass finds browser_ null and the helpers reset, so it
// does not reach for a browser that is gone.
Wiring::~Wiring() {
  RulesProcess::endAll();
  detach();
}

// The returned maker captures this object, so it must not be called once the wiring is destroyed.
// Room is made before the new page exists and the count is looked at again after it. Before
// start() and after detach() sleep_ is null, and pages are made without either step.
Browser::PageMaker Wiring::pageMaker() {
  return [this](Tab& tab) {
    if (sleep_) sleep_->makeRoom(tab);
    std::unique_ptr<Page> page = pages_.make(tab);
    if (PageView* view = page ? asView(*page) : nullptr) watchPage(tab, *view);
    if (sleep_) sleep_->pagesChanged();
    return page;
  };
}

// Called once for each page the maker builds, before the tab receives it. Helpers that are null at
// that moment are skipped for this page; for hidden elements, attach() catches up on the tabs that
// already exist.
void Wiring::watchPage(Tab& tab, PageView& view) {
  if (passwords_) passwords_->watch(tab, view);
  if (passkeys_) passkeys_->watch(view);
  if (hidden_) hidden_->watch(tab);
  // The answer comes back from the page later, when another tab may be in front; an answer from a
  // tab that is no longer current must not steer the pull.
  view.scrollRelay().swipeAnswer.connect([this, &tab](bool free) {
    if (pull_ && browser_ && &tab == browser_->current()) pull_->gesture().answer(free);
  });
  video_->watch(view);
  if (storePages_) storePages_->watch(tab, view);
  // The page is owned by the tab, so these handlers never outlive either.
  view.loadChanged.connect([this, &tab, &view](PageView::LoadEvent event) {
    heapRest_.busy();
    // The next document of a site hides that site's elements from its start.
    if (hidden_ && (event == PageView::LoadEvent::started || event == PageView::LoadEvent::redirected))
      hidden_->takeSiteSheet(tab, view.url());
    // The started and redirected steps prepare the sheet for the coming address; this one follows
    // when the new document has taken the old one's place.
    if (hidden_ && event == PageView::LoadEvent::committed) hidden_->settle(tab);
    if (event == PageView::LoadEvent::started) {
      // Site pauses of the blocker follow the main frame's address.
      if (auto& setup = view.configuration(); setup && setup->contentManager())
        shield_.navigate(setup->contentManager(), view.url());
      return;
    }
    // Redirects and commits end here: what follows needs the final address and title of a finished
    // page.
    if (event != PageView::LoadEvent::finished) return;
    // Pending holds until the timer fires or is cancelled, so the release happens at the first
    // finished load and not again at later ones.
    if (compileGrace_.pending()) {
      compileGrace_.cancel();
      shield_.releaseCompiles();
    }
    // A loading tab stays awake: once it is done, the bound on live pages may take it.
    if (sleep_) sleep_->pagesChanged();
    const std::string url = view.url();
    // Private and bench tabs leave no history entry, yet still get their icon below; updateIcon()
    // passes on whether the tab is private.
    if (!tab.isPrivate() && !tab.bench()) history_->record(url, view.title());
    updateIcon(tab, url, &view);
  });
  // GLib runs the second lambda when the handler goes away with its view, which frees the
  // TitleWatch; nothing else may delete it.
  g_signal_connect_data(view.webView(), "notify::title", G_CALLBACK(titleChanged),
                        new TitleWatch{history_.get(), &tab},
                        [](gpointer data, GClosure*) { delete static_cast<TitleWatch*>(data); },
                        GConnectFlags(0));
}

// Runs in up to two asynchronous steps, asking the page for its icon links and then fetching.
// Either the page or the tab can be gone before a step answers, so neither is trusted to still
// exist.
void Wiring::updateIcon(Tab& tab, const std::string& url, PageView* page) {
  Favicons::LinkSource links;
  // A page that is not built is not built for its icon: only the site's own icon address is tried.
  if (page)
    links = [page](std::function<void(const std::string&)> give) {
      // The raw pointer is compared with the set of live pages before it is used. A page that has
      // gone answers with no links, so the icon cache is not left waiting.
      if (!PageView::livePages().count(page)) return give("");
      // The page's web process reads them and answers with text.
      PageView::sendToPage(page->webView(), "tolva.icon-links", "",
                           [give](std::optional<std::string> links) { give(links.value_or("")); });
    };
  // The callback keeps the id and not the tab, which may be closed before the icon arrives; the
  // lookup then finds nothing and no icon is refreshed.
  std::string id = tab.id();
  icons_.update(url, tab.isPrivate(), links, [this, id](const Favicons::Icon&) {
    if (!browser_) return;
    if (auto shown = browser_->tabWithID(id)) shown->refreshIcon();
  });
}

void Wiring::refreshIcons() {
  if (!browser_) return;
  icons_.forgetMissing();
  for (const auto& tab : browser_->tabList.tabs()) {
    if (tab->isAsleep() || !tab->address()) continue;
    // The stored icon of the new appearance at once, then a fetch where that one is missing or old.
    tab->refreshIcon();
    // The view is null for a tab whose page is not built, and updateIcon() then passes no link
    // source.
    updateIcon(*tab, *tab->address(), PageBuilder::view(*tab));
  }
}

void Wiring::giveIcon(Browser& browser, const std::string& host) {
  for (const auto& tab : browser.tabList.tabs())
    if (tab->address() && Favicons::hostOf(*tab->address()) == host) tab->refreshIcon();
}

void Wiring::attach(Browser& browser) {
  browser_ = &browser;
  browser.history = history_.get();
  hidden_ = std::make_unique<HiddenElements>(browser, *curtain_);
  linkPeek_ = std::make_unique<LinkPeek>(browser);
  pull_ = std::make_unique<BrowserPull>(browser, clock_);
  // Tabs that were there before this point met a null hidden_ in watchPage(), so they are taken up
  // here.
  for (const auto& tab : browser.tabList.tabs()) hidden_->watch(*tab);
  // The handler holds the browser by reference, which is why detach() must disconnect it before
  // the browser goes.
  iconArrived_ = icons_.arrived.connect(
      [&browser](const std::string& host, const Favicons::Icon&) { giveIcon(browser, host); });
  // Every space's store, each shared store once; the engine finishes the removal in the background.
  browser.clearing.eraseWebsiteData = [&browser, &stores = spaceStores_](bool everything) {
    // Without `everything` just the three caches are cleared, so cookies and site storage stay and
    // logins survive.
    const auto types = everything ? WEBKIT_WEBSITE_DATA_ALL
                                  : static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE |
                                                                        WEBKIT_WEBSITE_DATA_DISK_CACHE |
                                                                        WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE);
    std::set<WebKitWebsiteDataManager*> done;
    for (const auto& space : browser.spacesModel.spaces()) {
      WebKitNetworkSession* session = stores.session(space.id);
      WebKitWebsiteDataManager* manager = session ? webkit_network_session_get_website_data_manager(session) : nullptr;
      // insert() reports false for a manager already in the set. With three spaces, two of them
      // sharing a store, two clears are made.
      if (!manager || !done.insert(manager).second) continue;
      // A timespan of 0 means data of any age.
      webkit_website_data_manager_clear(manager, types, 0, nullptr, nullptr, nullptr);
    }
  };
  passwords_ = std::make_unique<PasswordWiring>(browser, prefs_, extensions_);
  video_->attach(browser);
  switches_->attach(&browser);
}

// Needs attach() first and does nothing without a browser. The bench is made last because it is
// given plain pointers to the helpers made before it.
void Wiring::start(const Updater* updater, BenchExtensionViews* extensionViews,
                   std::function<void(const std::string&)> openLittle) {
  if (!browser_) return;
  openLittle_ = std::move(openLittle);
  sleep_ = std::make_unique<TabSleep>(*browser_, clock_);
  sleep_->start();
  starts_ = std::make_unique<PageStarts>(*browser_, clock_);
  // Asked at the time of each start, so sleep_ is tested again: with no sleeper there is no bound,
  // and the page may start.
  starts_->roomFor = [this](const Tab& tab) { return !sleep_ || sleep_->roomToStart(tab); };
  // The browser keeps a plain pointer to the queue; detach() takes it back before the queue is
  // destroyed.
  browser_->useStarter(starts_.get());
  memoryWatch_ = std::make_unique<MemoryWatch>(WebContext::limit());
  memoryWatch_->start();
  BrowserBench::Surfaces surfaces;
  surfaces.pull = [this](double dx, int phase) {
    if (!pull_) return;
    // Phase 0 begins the pull and 1 moves it; any other number ends it, so 2 and 7 do the same.
    auto p = phase == 0 ? PagePull::Phase::began : phase == 1 ? PagePull::Phase::changed : PagePull::Phase::ended;
    pull_->gesture().handle(PagePull::Event{true, dx, 0, p, false});
  };
  surfaces.webViewOf = [](Page& page) -> WebKitWebView* {
    PageView* view = asView(page);
    return view ? view->webView() : nullptr;
  };
  surfaces.mainWindow = [this]() -> GtkWindow* {
    MainWindow* window = app_.window();
    return window ? GTK_WINDOW(window->gobj()) : nullptr;
  };
  surfaces.siteCard = [this](bool deeper) -> GtkWidget* {
    // browser_ is not tested in the widget makers: detach() destroys the bench, which holds these
    // functions, before it clears browser_.
    Tab* tab = browser_->current();
    if (!tab) return nullptr;
    auto card = std::make_unique<SiteCard>(*browser_, browser_->tabWithID(tab->id()), deeper, nullptr);
    // The widget is managed and has no parent yet; the container it is placed in becomes its
    // owner.
    return GTK_WIDGET(Gtk::make_managed<SiteCardView>(std::move(card))->gobj());
  };
  surfaces.foldedList = [this]() -> GtkWidget* {
    if (prefs_.sidebar.get()) return GTK_WIDGET(Gtk::make_managed<SideBar>(*browser_)->gobj());
    return GTK_WIDGET(Gtk::make_managed<TabBar>(*browser_)->gobj());
  };
  surfaces.tabBar = [this]() -> GtkWidget* { return GTK_WIDGET(Gtk::make_managed<TabBar>(*browser_)->gobj()); };
  surfaces.sideBar = [this]() -> GtkWidget* { return GTK_WIDGET(Gtk::make_managed<SideBar>(*browser_)->gobj()); };
  surfaces.littles = [] {
    std::vector<std::string> out;
    // `address` is itself a callable that may be unset. Such a window still takes its place in the
    // list, as an empty string.
    for (LittleWindow* little : LittleWindow::all()) out.push_back(little->address ? little->address() : "");
    return out;
  };
  surfaces.openLittle = [this](const std::string& url) {
    if (openLittle_) openLittle_(url);
  };
  surfaces.keepLittle = [] {
    // Keeping and closing both act on the last window in all(), and do nothing when there is none.
    if (!LittleWindow::all().empty()) LittleWindow::all().back()->keep();
  };
  surfaces.closeLittle = [] {
    if (!LittleWindow::all().empty()) LittleWindow::all().back()->shut();
  };
  surfaces.lightsMotion = [this]() -> std::optional<BenchHost::LightsMotion> {
    MainWindow* window = app_.window();
    if (!window) return std::nullopt;
    return BenchHost::LightsMotion{window->lights().hidden(), window->lights().offsetX(), window->lights().offsetY()};
  };
  surfaces.interfaceMotion = [this] {
    BenchHost::InterfaceMotion motion;
    MainWindow* window = app_.window();
    // Without a window the defaults go back unchanged, so a caller gets a valid reading at any
    // time.
    if (!window) return motion;
    if (window->peekSlide().shown()) motion.list = window->peekSlide().offset();
    // The omnibox is looked up at each reading, as its place may be empty or hold another widget;
    // one that is not mapped is left out too.
    auto* omnibox = dynamic_cast<Omnibox*>(window->omniboxPlace().get_first_child());
    if (omnibox && omnibox->get_mapped()) {
      motion.glowScale = omnibox->capsule().pose().scale;
      motion.glowOpacity = omnibox->capsule().pose().opacity;
      motion.offers = omnibox->offersIn();
    }
    motion.layout = BenchHost::InterfaceMotion::Layout{window->layoutMotion().now, window->layoutMotion().drawn};
    for (const Panels::Motion& layer : window->panels().motion())
      motion.panels.push_back({layer.layer, layer.leaving, layer.now, layer.drawn});
    return motion;
  };
  surfaces.siteCardShown = [this] {
    MainWindow* window = app_.window();
    return window && SiteCardPanel::shownIn(*window);
  };
  surfaces.keyHandler = [this](const KeyPress& key) {
    MainWindow* window = app_.window();
    // False without a window, the same answer as for a key the window did not handle.
    return window && window->handleKey(key);
  };
  BrowserBench::Parts parts{passwords_ ? &passwords_->passwords() : nullptr,
                            passkeys_ ? &passkeys_->passkeys() : nullptr,
                            updater,
                            notifications_,
                            extensions_,
                            extensionViews,
                            sleep_.get()};
  bench_ = std::make_unique<BrowserBench>(*browser_, prefs_, std::move(surfaces), parts);
  bench_->begin();
}

// The order matters: each user goes before what it points to. The bench goes first, as it holds
// plain pointers to the sleeper and the passwords. The page starts go before the sleeper that
// their roomFor asks.
void Wiring::detach() {
  iconArrived_.disconnect();
  bench_.reset();
  memoryWatch_.reset();
  if (browser_) browser_->useStarter(nullptr);
  starts_.reset();
  sleep_.reset();
  passwords_.reset();
  pull_.reset();
  linkPeek_.reset();
  hidden_.reset();
  // Flushed once hidden_ is gone, so that no later change from it can miss the write. The store
  // itself stays, as it belongs to the wiring and not to the browser.
  if (curtain_) curtain_->flush();
  if (video_) video_->detach();
  if (switches_) switches_->attach(nullptr);
  // Cleared last. Pages and icon fetches may still call back after this, and they find null here
  // and stop.
  browser_ = nullptr;
}

}  // namespace tolva
