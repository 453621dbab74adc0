/*
 * Gives a script harness its view of the running browser, answering questions about state and
 * carrying out commands. begin() hands this object to the shared Bench while the bench setting is
 * on, and the destructor makes Bench forget it before the socket stops. Tabs go by string id and
 * are looked up afresh in each call, so a stale id finds nothing instead of leaving a dangling
 * pointer. Answers come from the browser's models and Preferences, from callbacks into the window
 * layer, or from optional models; a callback or model that is absent gives a neutral answer such
 * as null, false or empty JSON. Sleeping a tab, reading a store's records and watching a load
 * answer through a callback.
 */
#include "bench/BrowserBench.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "bench/Bench.h"
#include "bench/BenchConsent.h"
#include "bench/BenchExtensionViews.h"
#include "browser/extension_models/ApplicationNotifications.h"
#include "browser/Browser.h"
#include "browser/LinkPeek.h"
#include "browser/gestures/BrowserSwipe.h"
#include "browser/KeyRules.h"
#include "browser/TabSleep.h"
#include "core/InterfaceLanguage.h"
#include "core/Preferences.h"
#include "core/Space.h"
#include "pages/PageView.h"
#include "pages/SpaceStores.h"
#include "pages/Tab.h"
#include "passwords/Passkeys.h"
#include "passwords/Passwords.h"
#include "updater/Updater.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace tolva {

// The six nulls fill Parts by position; its seventh member, sleep, falls back to its own null
// initializer. A member added to Parts ahead of sleep has to be considered here as well.
BrowserBench::BrowserBench(Browser& browser, Preferences& prefs, Surfaces surfaces)
    : BrowserBench(browser, prefs, std::move(surfaces), Parts{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}) {}

// Only stores what it is given: browser and preferences are held by reference and the parts as
// plain pointers, so they must outlive this object. Nothing listens until begin() is called.
BrowserBench::BrowserBench(Browser& browser, Preferences& prefs, Surfaces surfaces, Parts parts)
    : browser_(browser),
      prefs_(prefs),
      surfaces_(std::move(surfaces)),
      parts_(parts) {}

BrowserBench::~BrowserBench() {
  // Goes first because the handler captures this: a change of the setting during teardown must not
  // call start() with a host that is being destroyed.
  watch_.disconnect();
  // The browser is going away: its tabs are not closed one by one, the socket just goes.
  Bench::shared().forget(*this);
  Bench::shared().stop();
}

// The step from page to web view shared by page(), builtPage() and peekPage(). Both a null page
// and an unset surface end in null, so those callers needn't test for either.
WebKitWebView* BrowserBench::webViewOf(Page* page) const {
  return page && surfaces_.webViewOf ? surfaces_.webViewOf(*page) : nullptr;
}

// Acts on the setting as it stands and only then listens for changes, so a launch with the bench
// already on starts the server without a toast. Call it once: assigning watch_ again would not
// disconnect the earlier handler.
void BrowserBench::begin() {
  if (prefs_.bench.get()) Bench::shared().start(*this);
  else if (prefs_.benchRefused())
    browser_.toast.announce(tr("“Let a script drive Tolva” was turned on outside Settings, and stays off"));
  watch_ = prefs_.bench.changed.connect([this](const bool& on) {
    if (on) {
      Bench::shared().start(*this);
      browser_.toast.announce(tr("Scripts can drive Tolva — see ./bench"));
    } else {
      // No forget() here, unlike in the destructor: the browser lives on, so this host is still
      // valid while Bench stops, and a later change of the setting can start it again.
      Bench::shared().stop();
      browser_.toast.announce(tr("The bench is closed"));
    }
  });
}

std::vector<std::string> BrowserBench::tabs() const {
  std::vector<std::string> out;
  for (const auto& tab : browser_.tabList.tabs()) out.push_back(tab->id());
  return out;
}

// Takes a snapshot, so later changes to the tab don't show in it. An unknown id gives no state at
// all, while a missing address or name within a known tab becomes an empty string.
std::optional<BenchHost::TabState> BrowserBench::tab(const std::string& id) const {
  auto tab = browser_.tabWithID(id);
  if (!tab) return std::nullopt;
  TabState state;
  state.address = tab->address().value_or("");
  state.title = tab->title();
  state.name = tab->name().value_or("");
  state.loading = tab->loading();
  state.needsLoad = tab->needsLoad();
  state.bench = tab->bench();
  state.asleep = tab->isAsleep();
  state.waiting = tab->waiting().has_value();
  state.isPrivate = tab->isPrivate();
  state.noisy = tab->noisy();
  state.muted = tab->muted();
  state.extensions = tab->configuration() && tab->configuration()->extension.has_value();
  state.pinned = tab->pin().has_value();
  // Without a failure both fields keep their defaults. Title and code are set together, so a code
  // never stands without the title it belongs to.
  if (const auto& failure = tab->failure()) {
    state.failureTitle = failure->title();
    state.failureCode = failure->code;
  }
  state.stale = tab->stale;
  // The process is filled in only for a built PageView whose process is known and hasn't gone. The
  // cast gives null both for a tab with nothing built and for a page of another class, so one test
  // covers the two, and state.process then keeps its default.
  if (auto* view = dynamic_cast<PageView*>(tab->built()); view && view->process() && !view->processGone())
    if (auto pid = ProcessMemory::find(*view->process())) state.process = *pid;
  return state;
}

std::optional<std::string> BrowserBench::activeTab() const { return browser_.tabList.activeID(); }

// Asks the tab for page(), where builtPage() asks for built(). Keep the two apart: this is the
// non-const one, and a report that should only look at a tab belongs on the other.
WebKitWebView* BrowserBench::page(const std::string& id) {
  auto tab = browser_.tabWithID(id);
  Page* page = tab ? tab->page() : nullptr;
  return webViewOf(page);
}

WebKitWebView* BrowserBench::builtPage(const std::string& id) const {
  auto tab = browser_.tabWithID(id);
  Page* page = tab ? tab->built() : nullptr;
  return webViewOf(page);
}

std::string BrowserBench::openBenchTab(const std::string& url) { return browser_.openBenchTab(url)->id(); }

// An id that matches no tab is ignored without an answer, as it is in close(), select() and
// moveTab(). A caller that needs to know must look the tab up first.
void BrowserBench::go(const std::string& id, const std::string& url) {
  if (auto tab = browser_.tabWithID(id)) tab->go(url);
}

void BrowserBench::close(const std::string& id) {
  if (auto tab = browser_.tabWithID(id)) browser_.close(*tab);
}

void BrowserBench::select(const std::string& id) {
  if (auto tab = browser_.tabWithID(id)) browser_.tabList.select(*tab);
}

// With no such tab or no sleep model, the answer "no page" arrives before this call returns, so
// the caller must be ready for it by then. Otherwise the callback is moved into the sleep model,
// which gives the answer.
void BrowserBench::sleep(const std::string& id, std::function<void(const std::string&)> then) {
  auto tab = browser_.tabWithID(id);
  // The browser's own rules answer, as they do for the sweep and an extension's discard.
  if (!tab || !parts_.sleep) then("no page");
  else parts_.sleep->sleep(*tab, std::move(then));
}

GtkWindow* BrowserBench::mainWindow() const { return surfaces_.mainWindow ? surfaces_.mainWindow() : nullptr; }

// A flag that depends on an absent part or surface reads as false, not as no answer; suggesting,
// offering, siteCard and extensionsMenu work this way. No answer is left for a value that none of
// the cases names.
std::optional<bool> BrowserBench::flag(Flag which) const {
  switch (which) {
    case Flag::settingsShown: return browser_.panels.settingsShown();
    case Flag::welcoming: return browser_.panels.welcoming();
    case Flag::passwordsShown: return browser_.panels.passwordsShown();
    case Flag::historyShown: return browser_.panels.historyShown();
    case Flag::downloadsShown: return browser_.panels.downloadsShown();
    case Flag::bookmarking: return browser_.panels.bookmarking();
    case Flag::reviewing: return browser_.panels.reviewing();
    case Flag::editing: return browser_.address.editing();
    case Flag::fastPages: return prefs_.fastPages.get();
    case Flag::showsLinks: return prefs_.showsLinks.get();
    case Flag::sidebar: return prefs_.sidebar.get();
    case Flag::usesSpaces: return prefs_.usesSpaces.get();
    case Flag::sideHides: return prefs_.sideHides.get();
    case Flag::folded: return browser_.sidebar.folded();
    case Flag::peeking: return browser_.sidebar.peeking();
    case Flag::suggesting: return parts_.passwords && parts_.passwords->suggesting().has_value();
    case Flag::offering: return parts_.passwords && parts_.passwords->offering().has_value();
    case Flag::siteCard: return surfaces_.siteCardShown && surfaces_.siteCardShown();
    case Flag::extensionsMenu: return parts_.extensionViews && parts_.extensionViews->menuOpen();
    case Flag::finding: return browser_.find.finding();
  }
  return std::nullopt;
}

// Writes to the same models and preferences that flag() reads, so a preference changed here is the
// user's real setting and stays changed until it is set back. Editing, suggesting, offering,
// siteCard and finding can be read but not set; such a request is dropped silently.
void BrowserBench::setFlag(Flag which, bool value) {
  switch (which) {
    case Flag::settingsShown: browser_.panels.settingsShown.set(value); break;
    case Flag::welcoming: browser_.panels.welcoming.set(value); break;
    case Flag::passwordsShown: browser_.panels.passwordsShown.set(value); break;
    case Flag::historyShown: browser_.panels.historyShown.set(value); break;
    case Flag::downloadsShown: browser_.panels.downloadsShown.set(value); break;
    case Flag::bookmarking: browser_.panels.bookmarking.set(value); break;
    case Flag::reviewing: browser_.panels.reviewing.set(value); break;
    case Flag::fastPages: prefs_.fastPages.set(value); break;
    case Flag::showsLinks: prefs_.showsLinks.set(value); break;
    case Flag::sidebar: prefs_.sidebar.set(value); break;
    case Flag::usesSpaces: prefs_.usesSpaces.set(value); break;
    case Flag::sideHides: prefs_.sideHides.set(value); break;
    case Flag::folded: browser_.sidebar.folded.set(value); break;
    case Flag::peeking: browser_.sidebar.peeking.set(value); break;
    case Flag::extensionsMenu:
      if (parts_.extensionViews) parts_.extensionViews->setMenuOpen(value);
      break;
    default: break;  // read-only states
  }
}

// No platform authenticator exists here, so the browser holds no permission for platform passkeys.
std::string BrowserBench::passkeyAccess() const { return "denied"; }

long BrowserBench::passkeyAsks() const { return parts_.passkeys ? parts_.passkeys->asked() : 0; }

// The stand-by answer is an empty object, so whoever parses the string gets valid JSON with or
// without a passkey model.
std::string BrowserBench::passkeyLast() const { return parts_.passkeys ? parts_.passkeys->lastRequest().dump() : "{}"; }

std::string BrowserBench::look() const { return rawValue(prefs_.look.get()); }

// A name that doesn't parse leaves the preference as it was and reports nothing; reading look()
// back shows whether the change took.
void BrowserBench::setLook(const std::string& look) {
  if (auto parsed = lookFromRaw(look)) prefs_.look.set(*parsed);
}

// An empty string means either that there is no peek or that the peek has no address yet.
std::string BrowserBench::peekAddress() const {
  const auto& peek = browser_.peekTab();
  return peek ? peek->address().value_or("") : "";
}

void BrowserBench::promotePeek() { LinkPeek::promote(browser_); }

void BrowserBench::closePeek() { LinkPeek::close(browser_); }

// Refuses when there is no current tab to open from or the address is empty; otherwise the result
// is LinkPeek's own.
bool BrowserBench::openPeek(const std::string& url) {
  Tab* from = browser_.current();
  if (!from || url.empty()) return false;
  return LinkPeek::open(browser_, url, from);
}

void BrowserBench::pullEvent(double dx, int phase) {
  if (surfaces_.pull) surfaces_.pull(dx, phase);
}

std::vector<std::string> BrowserBench::announced() const { return browser_.toast.announced(); }

std::string BrowserBench::notificationsPosted() const {
  return parts_.notifications ? parts_.notifications->posted().dump() : "[]";
}

std::string BrowserBench::updater() const {
  if (!parts_.updater) return "{}";
  // Both tables are indexed by the enum's numeric value, so their order must follow the
  // declarations of the updater's kind and step. An enumerator inserted in the middle would shift
  // the names after it, and one added at the end would read past the table until its name is added
  // here.
  static const char* kinds[] = {"ownFolder", "system", "buildFolder", "unwritable"};
  static const char* steps[] = {"fetching", "ready", "offered", "waiting", "none"};
  const auto& stage = parts_.updater->stage();
  // The release and the progress appear as JSON null when there is none, so the keys are present
  // in each non-empty report. Both arms of those choices are wrapped as json because the
  // conditional operator needs a common type.
  nlohmann::json out = {
      {"pid", static_cast<long>(::getpid())},
      {"kind", kinds[static_cast<int>(parts_.updater->facts().kind)]},
      {"updatesItself", parts_.updater->updatesItself()},
      {"version", parts_.updater->facts().currentVersion},
      {"build", parts_.updater->facts().currentBuild},
      {"stage", steps[static_cast<int>(stage.step)]},
      {"release", stage.release ? nlohmann::json(stage.release->version) : nlohmann::json(nullptr)},
      {"checking", parts_.updater->checking()},
      {"progress", parts_.updater->progress() ? nlohmann::json(*parts_.updater->progress()) : nlohmann::json(nullptr)},
  };
  return out.dump();
}

WebKitWebView* BrowserBench::peekPage() const {
  const auto& peek = browser_.peekTab();
  Page* page = peek ? peek->built() : nullptr;
  return webViewOf(page);
}

// Opens the edit first and replaces the draft afterwards, so the given text is the draft left for
// commitTabEdit(). Without a current tab neither happens.
void BrowserBench::editTabAddress(const std::string& text) {
  if (Tab* current = browser_.current()) {
    browser_.tabEditing.editTabAddress(*current);
    browser_.tabList.tabDraft.set(text);
  }
}

void BrowserBench::commitTabEdit() { browser_.tabEditing.commitTabEdit(); }

void BrowserBench::newTab() { browser_.newTab(); }

bool BrowserBench::bookmarksOpen() const { return browser_.panels.bookmarksOpen(); }

void BrowserBench::setBookmarksOpen(bool open) { browser_.panels.bookmarksOpen.set(open); }

void BrowserBench::visitBookmark(const std::string& url) { browser_.bookmarkActions.openBookmarkClosingPanels(url); }

// Null when the window layer supplied no maker; the three make calls below answer the same way.
GtkWidget* BrowserBench::makeSiteCard(bool deeper) { return surfaces_.siteCard ? surfaces_.siteCard(deeper) : nullptr; }

GtkWidget* BrowserBench::makeFoldedList() { return surfaces_.foldedList ? surfaces_.foldedList() : nullptr; }

GtkWidget* BrowserBench::makeTabBar() { return surfaces_.tabBar ? surfaces_.tabBar() : nullptr; }

GtkWidget* BrowserBench::makeSideBar() { return surfaces_.sideBar ? surfaces_.sideBar() : nullptr; }

double BrowserBench::sideWidth() const { return prefs_.sideWidth.get(); }

std::vector<std::string> BrowserBench::littles() const {
  return surfaces_.littles ? surfaces_.littles() : std::vector<std::string>{};
}

void BrowserBench::openLittle(const std::string& url) {
  if (surfaces_.openLittle) surfaces_.openLittle(url);
}

void BrowserBench::keepLittle() {
  if (surfaces_.keepLittle) surfaces_.keepLittle();
}

void BrowserBench::closeLittle() {
  if (surfaces_.closeLittle) surfaces_.closeLittle();
}

// Three answers: nothing when there is no key handler, false when the handler let the press
// through, true when it took it.
std::optional<bool> BrowserBench::runKeyHandler(const KeyPress& key) {
  if (!surfaces_.keyHandler) return std::nullopt;
  return surfaces_.keyHandler(key);
}

bool BrowserBench::showsOmnibox() const { return browser_.address.showsOmnibox(); }

// The request is a counter, not a switch. Two calls in a row take it from 4 to 5 to 6, so the
// second is a change of value too, where setting true twice would not be.
void BrowserBench::focusAddress() { browser_.address.focusRequest.set(browser_.address.focusRequest() + 1); }

void BrowserBench::editAddress() { browser_.address.edit(); }

std::string BrowserBench::typed() const { return browser_.address.typed(); }

std::vector<std::string> BrowserBench::offerKeys() const {
  std::vector<std::string> keys;
  for (const auto& offer : browser_.address.offers()) keys.push_back(offer.key);
  return keys;
}

void BrowserBench::submitTyped() { browser_.address.submitTyped(); }

// The space part always comes from the spaces model, even without a surface, and replaces whatever
// the surface put there. The other fields are the surface's, or defaults.
BenchHost::InterfaceMotion BrowserBench::interfaceMotion() const {
  InterfaceMotion motion = surfaces_.interfaceMotion ? surfaces_.interfaceMotion() : InterfaceMotion{};
  motion.space = browser_.spacesModel.spaceSwipe();
  return motion;
}

std::optional<BenchHost::LightsMotion> BrowserBench::lightsMotion() const {
  return surfaces_.lightsMotion ? surfaces_.lightsMotion() : std::nullopt;
}

void BrowserBench::moveTab(const std::string& id, int to) {
  if (auto tab = browser_.tabWithID(id)) browser_.tabList.move(*tab, to);
}

// Each entry is filled by position, so id, name, downloads and sharesSignIns must keep that order
// in SpaceState. An unset download folder becomes an empty string and an unset sharing choice
// becomes false.
std::vector<BenchHost::SpaceState> BrowserBench::spaces() const {
  std::vector<SpaceState> out;
  for (const auto& space : browser_.spacesModel.spaces())
    out.push_back({space.id, space.name, space.downloads.value_or(""), space.sharesSignIns.value_or(false)});
  return out;
}

std::string BrowserBench::currentSpaceName() const { return browser_.spacesModel.currentSpace().name; }

// Pairs each parked space's id with the number of tabs held for it.
std::vector<std::pair<std::string, int>> BrowserBench::parkedTabs() const {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [id, parked] : browser_.spaces.parked) out.emplace_back(id, static_cast<int>(parked.tabs.size()));
  return out;
}

bool BrowserBench::makingSpace() const { return browser_.spacesModel.makingSpace(); }

double BrowserBench::spaceSwipe() const { return browser_.spacesModel.spaceSwipe(); }

void BrowserBench::addSpace(const std::string& name, bool sharesSignIns) {
  browser_.spaces.add(name, std::nullopt, sharesSignIns);
}

void BrowserBench::goToSpace(int index) { browser_.spaces.switchAt(index); }

void BrowserBench::deleteCurrentSpace() {
  // A copy: the current space's id changes while the space is being removed.
  const std::string id = browser_.spacesModel.spaceID();
  browser_.spaces.remove(id);
}

// With three spaces, 0 to 2 are accepted, while -1 and 3 do nothing. The count is cast to int so
// that a negative index is compared as negative and not as a huge unsigned number.
void BrowserBench::moveCurrentSpace(int index) {
  const int count = static_cast<int>(browser_.spacesModel.spaces().size());
  const std::string id = browser_.spacesModel.spaceID();
  if (index >= 0 && index < count) browser_.spacesModel.move(id, index);
}

// Plays a whole swipe as a begin and twelve equal scrolls: a dx of 240 arrives as twelve steps of
// 20. With end false the gesture stays open, so its state can be read half-way, and releaseSwipe()
// finishes it.
void BrowserBench::swipeSpaces(double dx, bool end) {
  SpaceSwipe& gesture = browser_.swipe().gesture();
  gesture.begin();
  for (int step = 0; step < 12; ++step) gesture.scroll(dx / 12);
  if (end) gesture.end(false);
}

void BrowserBench::releaseSwipe() {
  // Only an open gesture ends: a second release must not commit the last one again.
  SpaceSwipe& gesture = browser_.swipe().gesture();
  if (gesture.tracking()) gesture.end(false);
}

// One entry per live page, so two pages in one store list its id twice. A session that SpaceStores
// has no id for reads as "default", and so does a page without a web view. The session is only
// borrowed from the web view and must not be unreferenced here.
std::vector<std::string> BrowserBench::pageStores() const {
  std::vector<std::string> out;
  for (PageView* view : PageView::livePages()) {
    WebKitWebView* web = view ? view->webView() : nullptr;
    WebKitNetworkSession* session = web ? webkit_web_view_get_network_session(web) : nullptr;
    std::string id = session ? SpaceStores::shared().idOf(session) : "";
    out.push_back(id.empty() ? "default" : id);
  }
  return out;
}

std::vector<std::string> BrowserBench::storeIDs() const { return SpaceStores::shared().storeIDs(); }

// The pending list can hold entries that aren't space ids; only those shaped like a UUID are
// reported.
std::vector<std::string> BrowserBench::erasingSpaces() const {
  std::vector<std::string> out;
  for (const auto& id : SpaceStores::shared().pending())
    if (Space::isUUID(id)) out.push_back(id);
  return out;
}

namespace {

// WebKit's data kinds by the names the report gives them.
std::vector<std::string> typeNames(WebKitWebsiteDataTypes types) {
  // The types value is a set of bits, and each row names one of them. A bit without a row is left
  // out of the report silently.
  static const std::pair<WebKitWebsiteDataTypes, const char*> names[] = {
      {WEBKIT_WEBSITE_DATA_MEMORY_CACHE, "memoryCache"},
      {WEBKIT_WEBSITE_DATA_DISK_CACHE, "diskCache"},
      {WEBKIT_WEBSITE_DATA_OFFLINE_APPLICATION_CACHE, "offlineApplicationCache"},
      {WEBKIT_WEBSITE_DATA_SESSION_STORAGE, "sessionStorage"},
      {WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, "localStorage"},
      {WEBKIT_WEBSITE_DATA_INDEXEDDB_DATABASES, "indexedDBDatabases"},
      {WEBKIT_WEBSITE_DATA_COOKIES, "cookies"},
      {WEBKIT_WEBSITE_DATA_DEVICE_ID_HASH_SALT, "deviceIdHashSalt"},
      {WEBKIT_WEBSITE_DATA_HSTS_CACHE, "hstsCache"},
      {WEBKIT_WEBSITE_DATA_ITP, "itp"},
      {WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS, "serviceWorkerRegistrations"},
      {WEBKIT_WEBSITE_DATA_DOM_CACHE, "domCache"},
  };
  std::vector<std::string> out;
  for (const auto& [bit, name] : names)
    if (types & bit) out.emplace_back(name);
  // Sorted by name, so the text doesn't depend on the table's order: local storage stands before
  // cookies above, yet the result is "cookies", "localStorage".
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Tells two cases apart: nothing when no store exists under this id, an empty list when the store
// yielded no records. The first answer comes before this call returns, the second only once WebKit
// has finished the fetch.
void BrowserBench::storeRecords(const std::string& id,
                                std::function<void(std::optional<std::vector<std::string>>)> then) {
  WebKitNetworkSession* session = SpaceStores::shared().existing(id);
  if (!session) {
    then(std::nullopt);
    return;
  }
  WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
  using Then = std::function<void(std::optional<std::vector<std::string>>)>;
  // WebKit takes a plain C callback, so the lambda can't capture anything. The caller's function
  // travels as a heap copy through the user data pointer instead.
  webkit_website_data_manager_fetch(
      manager, WEBKIT_WEBSITE_DATA_ALL, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back ownership of the copy made for the callback, so it is freed on leaving, after
        // it has been called.
        std::unique_ptr<Then> done(static_cast<Then*>(data));
        // No error is asked for: a failed fetch gives a null list, the loop doesn't run, and the
        // caller gets an empty list, just as for a store without data.
        GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
        std::vector<std::string> lines;
        for (GList* item = records; item; item = item->next) {
          auto* record = static_cast<WebKitWebsiteData*>(item->data);
          const char* name = webkit_website_data_get_name(record);
          std::string line = std::string(name ? name : "") + ": ";
          const auto kinds = typeNames(webkit_website_data_get_types(record));
          // The comma goes before each kind but the first, giving a line such as "example.org:
          // cookies,localStorage".
          for (size_t i = 0; i < kinds.size(); ++i) line += (i ? "," : "") + kinds[i];
          lines.push_back(line);
        }
        // The list and its records belong to the caller of finish, so both are released here. The
        // lines are copies by now and don't point into the records.
        g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        (*done)(lines);
      },
      new Then(std::move(then)));
  // Gives back the reference that existing() handed over. It runs as soon as the fetch has been
  // started, not when it ends; the early return above has no session to release.
  g_object_unref(session);
}

// Reports the present state at once, then each change, until the returned function is called. For
// an unknown id, seen is never called and the result is an empty function, which the caller must
// test before calling.
std::function<void()> BrowserBench::watchLoading(const std::string& id, std::function<void(bool)> seen) {
  auto tab = browser_.tabWithID(id);
  if (!tab) return {};
  seen(tab->loading());
  // The connection sits behind a shared pointer so that copies of the returned function all act on
  // the same one. Merely dropping that function doesn't disconnect, since a sigc connection
  // doesn't end with its handle.
  auto connection = std::make_shared<sigc::connection>(tab->loading.changed.connect(seen));
  return [connection] { connection->disconnect(); };
}

}  // namespace tolva
