/*
 * Keeps three things in step: the saved records in `installed_`, the folders on disk, and the
 * contexts running in the engine. `contexts_` is keyed by record id, while the engine speaks of
 * context ids, which `recordOf` turns back. Switching on or off, reviving, updating and reloading
 * go through `unload` and `load`, and new files come in from a staging folder by `swapIn`. Copying
 * and reading run on `worker_`; the install steps that come back later check a lifetime token
 * before touching the manager. The engine's wishes for tabs, popups and permissions are answered
 * at the end.
 */
#include "browser/extension_models/ExtensionManager.h"

#include "browser/extension_models/ActionPopups.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "browser/Browser.h"
#include "browser/BrowserServices.h"
#include "browser/extension_models/ExtensionQuestions.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/InterfaceLanguage.h"
#include "core/Space.h"
#include "extensions/CrxRefusal.h"
#include "extensions/ExtensionFolderCopy.h"
#include "extensions/ExtensionPreparation.h"
#include "extensions/ExtensionSettingOverrides.h"
#include "extensions/InstallQuestion.h"
#include "extensions/PermissionDescriptions.h"
#include "extensions/StoreInstaller.h"
#include "extensions/StorePackages.h"
#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionEngine.h"
#include "extensions/engine/ExtensionMenus.h"
#include "extensions/engine/ExtensionTabsApi.h"
#include "extensions/engine/ExtensionApis.h"
#include "pages/PageConfiguration.h"
#include "pages/Tab.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tolva {

namespace {

// Makes ids such as "local-3fa09c1e": eight random hex digits, about 4.3 billion possibilities. It
// doesn't look for duplicates; `loadUnpacked` draws again when an id is taken.
std::string newUnpackedId() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string id = "local-";
  for (int i = 0; i < 8; ++i) id += "0123456789abcdef"[digit(device)];
  return id;
}

// Errors are dropped: a missing path is no error, and a folder that can't be removed doesn't stop
// the caller.
void removeQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace

ExtensionManager::ExtensionManager(ExtensionsFolder folder, Clock& clock, Defaults& defaults, bool testRun)
    : folder_(std::move(folder)),
      file_(folder_.installedFile()),
      clock_(clock),
      defaults_(defaults),
      testRun_(testRun),
      questions_(std::make_unique<ExtensionQuestions>(testRun)) {
  // The records are read and the leftovers cleared before any engine is set, so no extension runs
  // from a folder that is being moved.
  installed_ = file_.read();
  clearLeftovers();
}

void ExtensionManager::clearLeftovers() {
  std::error_code ec;
  std::vector<fs::path> entries;
  // The entries are gathered first, because the loop below removes and renames in the same folder
  // while an iterator would still be walking it.
  for (fs::directory_iterator it(folder_.root(), ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  // Nothing runs yet, so every work folder is from a run that ended in the middle of it.
  for (const auto& entry : entries) {
    const std::string name = entry.filename().string();
    if (name.starts_with(".unpack-") || name.starts_with(".staging-")) {
      removeQuietly(entry);
    } else if (name.starts_with(".aside-")) {
      // A swap stopped between its two moves: the old copy is the only one when the folder is missing.
      auto target = folder_.folder(name.substr(7));
      std::error_code missing;
      if (target && !fs::exists(*target, missing)) {
        fs::rename(entry, *target, missing);
        if (!missing) continue;
      }
      if (target) removeQuietly(entry);
    }
  }
}

void ExtensionManager::useStore(StoreInstaller* installer, StorePackages* packages) {
  storeInstaller_ = installer;
  storePackages_ = packages;
  // Without an installer there is nobody left to report the end of an install, so the busy state
  // is cleared here.
  if (!installer) {
    busy_.reset();
    return;
  }
  installer->busyChanged.connect([this, installer, alive = lifetime_.token()] {
    // The connection stays when another installer is set later; the comparison keeps a replaced
    // one from changing `busy_`.
    if (alive.expired() || storeInstaller_ != installer) return;
    busy_ = installer->busy();
    changed_.emit();
  });
}

void ExtensionManager::endReload(const std::string& id) {
  // Only the reload that holds the id gives up the claim on the store packages. A second call, or
  // one for an id that isn't reloading, does nothing and so can't end a store update's claim.
  if (reloading_.erase(id) && storePackages_) storePackages_->end(id);
}

ExtensionManager::~ExtensionManager() {
  // The lifetime ends first, so callbacks that still hold a token find it expired and leave the
  // manager alone.
  lifetime_.end();
  if (engine_) engine_->removeObserver(this);
}

void ExtensionManager::useEngine(ExtensionEngine& engine) {
  engine_ = &engine;
  engine_->addObserver(this);
}

void ExtensionManager::leaveEngine() {
  if (engine_) engine_->removeObserver(this);
  engine_ = nullptr;
  // Contexts and configurations belong to the engine that is left. The records and the start
  // counts stay.
  contexts_.clear();
  configurations_.clear();
}

void ExtensionManager::attach(Browser& browser) { browser_ = &browser; }

void ExtensionManager::detach() { browser_ = nullptr; }

// Makes this manager the one that tabs turn to when an address needs another configuration; see
// `cross`.
void ExtensionManager::fillServices(BrowserServices& services) { services.crossing = this; }

// ---- Items of the tab strip's context menu ---------------------------------------------------------------

namespace {

// Makes one flat list of a menu tree, since the tab menu has no submenus for these items.
// Separators go, and a parent gives way to its children at any depth: "Share" holding "Mail" and
// "Copy" adds only those two.
void flatten(const std::vector<ExtensionMenus::Shown>& shown, std::vector<ExtensionTabMenu::Item>& out) {
  for (const auto& item : shown) {
    if (item.type == "separator") continue;
    if (!item.children.empty()) {
      flatten(item.children, out);
      continue;
    }
    out.push_back({item.extensionId, item.id, item.title, item.enabled});
  }
}

}  // namespace

std::vector<ExtensionTabMenu::Item> ExtensionManager::tabMenu(const Tab& tab) {
  std::vector<ExtensionTabMenu::Item> out;
  // Only tabs extensions are told about; a private tab stays out of their sight here too. (The adapter
  // lookup only reads the tab.)
  if (!engine_ || !tabAdapter || !tabAdapter(const_cast<Tab&>(tab))) return out;
  MenuTarget target;
  target.tab = true;
  target.pageUrl = chromeURL(tab.address().value_or(""));
  flatten(engine_->apis().menus().itemsFor(target), out);
  return out;
}

void ExtensionManager::chooseTabMenuItem(Tab& tab, const ExtensionTabMenu::Item& item) {
  // Everything is looked up again, because the extension may have stopped or the tab left its
  // sight since the menu was shown.
  if (!engine_ || !tabAdapter) return;
  ExtensionTab* shown = tabAdapter(tab);
  auto context = engine_->contexts().context(item.extensionId);
  if (!shown || !context) return;
  MenuTarget target;
  target.tab = true;
  target.pageUrl = chromeURL(tab.address().value_or(""));
  // The tab as this extension may see it: its address and title only with the permission.
  const auto described = ExtensionTabsApi::describeFor(*context, *shown, engine_->tabs());
  engine_->apis().menus().click(item.extensionId, item.itemId, target, described);
}

void ExtensionManager::startUp(std::function<void()> done) {
  // A second call returns without calling its `done`; only the first one's is kept.
  if (startedUp_) return;
  startedUp_ = true;
  // The ids are copied, because the walk pauses between loads and `installed_` can change
  // meanwhile.
  auto ids = std::make_shared<std::vector<std::string>>();
  for (const auto& record : installed_)
    if (record.enabled) ids->push_back(record.id);
  startFrom(std::move(ids), 0, std::move(done));
}

void ExtensionManager::startFrom(std::shared_ptr<const std::vector<std::string>> ids, std::size_t at,
                                 std::function<void()> done) {
  // One at a time in file order; a record that fails is logged and the walk goes on.
  for (; at < ids->size(); ++at) {
    const std::string& id = (*ids)[at];
    // Switched off, removed or started by the person while the walk paused.
    const InstalledExtension* now = record(id);
    if (!now || !now->enabled || contexts_.count(id)) continue;
    // `load` has already reported the failure; the walk goes straight to the next id without a
    // pause.
    if (!load(id)) continue;
    auto running = context(id);
    // Only an extension with a background earns a pause, which gives that background time to start
    // before the next load. Those without one follow each other at once.
    if (!running || running->extension().background().kind == ExtensionBackground::Kind::none) continue;
    // The rest of the walk continues from the timer at `at + 1`. `ids` is shared with it and
    // `done` moves along, so `done` runs once, at the very end.
    startPause_ = clock_.after(startPause, [this, ids, at, done = std::move(done)]() mutable {
      startFrom(ids, at + 1, std::move(done));
    });
    return;
  }
  startUpDone_ = true;
  if (done) done();
}

// The pointer leads into `installed_`, so it must not be kept across anything that adds or removes
// records. Callers that wait copy the record or look it up again.
const InstalledExtension* ExtensionManager::record(const std::string& id) const {
  for (const auto& record : installed_)
    if (record.id == id) return &record;
  return nullptr;
}

std::shared_ptr<ExtensionContext> ExtensionManager::context(const std::string& id) const {
  auto it = contexts_.find(id);
  return it == contexts_.end() ? nullptr : it->second;
}

std::string ExtensionManager::backgroundState(const std::string& id) const {
  auto running = context(id);
  // The engine knows backgrounds by context id, so the record id is translated through the running
  // context. No context, no engine or no background gives the empty string.
  auto* host = running && engine_ ? engine_->background(running->id()) : nullptr;
  if (!host) return "";
  switch (host->state()) {
    case ExtensionBackgroundHost::State::starting: return "starting";
    case ExtensionBackgroundHost::State::running: return "running";
    case ExtensionBackgroundHost::State::failed: return "failed";
  }
  return "";
}

int ExtensionManager::starts(const std::string& id) const {
  auto it = starts_.find(id);
  return it == starts_.end() ? 0 : it->second;
}

// Unlike `context`, this searches by the engine's context id, which need not be the record id.
std::shared_ptr<ExtensionContext> ExtensionManager::runningContext(const std::string& contextId) const {
  for (const auto& [id, context] : contexts_)
    if (context && context->id() == contextId) return context;
  return nullptr;
}

std::optional<std::string> ExtensionManager::passwordSavingOwner() const {
  std::vector<ExtensionSettingOverrides::Candidate> candidates;
  // Disabled extensions are passed too, with their flag, and the choice between the candidates is
  // made by ExtensionSettingOverrides.
  for (const auto& installed : installed_) candidates.push_back({installed.id, installed.name, installed.enabled});
  return ExtensionSettingOverrides(defaults_).passwordSavingOwner(candidates);
}

std::optional<std::string> ExtensionManager::recordOf(const std::string& contextId) const {
  for (const auto& [id, context] : contexts_)
    if (context && context->id() == contextId) return id;
  // An extension that isn't running has no context to match, so the id is tried as a record id. A
  // result therefore doesn't mean that the extension runs.
  if (record(contextId)) return contextId;
  return std::nullopt;
}

// Without a preparation every folder counts as ready. `force` is true for freshly copied files and
// false when an installed folder is about to be loaded.
Result<void> ExtensionManager::prepareFolder(const fs::path& folder, bool force) {
  if (!preparation_) return {};
  if (auto prepared = preparation_->prepare(folder, force); !prepared.ok()) return prepared.error();
  return {};
}

Result<void> ExtensionManager::prepare(const fs::path& staging) { return prepareFolder(staging, true); }

bool ExtensionManager::load(const std::string& id) {
  auto folder = folder_.folder(id);
  // A record has to exist before loading, which is why the installs add it to `installed_` first.
  if (!engine_ || !folder || !record(id)) return false;
  // Nothing is written when the folder is prepared for this build already. A folder that cannot be
  // prepared is still loaded as it is: the engine says whether it can run it.
  if (auto prepared = prepareFolder(*folder, false); !prepared) {
    const std::string& failed = prepared.error().message;
    g_message("Extensions: couldn't prepare %s: %s", id.c_str(), failed.c_str());
    report(tr("Couldn't prepare the extension: %@", {failed}), id);
  }
  auto loaded = engine_->load(*folder, id);
  if (!loaded) {
    const std::string& error = loaded.error().message;
    g_message("Extensions: couldn't load %s: %s", id.c_str(), error.c_str());
    report(tr("Couldn't load the extension: %@", {error}), id);
    return false;
  }
  auto context = std::move(loaded).value();
  context->setInspectable(true);
  // Marks a start that follows an earlier one in this run: the first load finds a count of 0 and
  // adds nothing, while a load after an `unload` finds 1 or more. It has to come before the count
  // goes up.
  if (!contexts_.count(id) && starts(id) > 0) loadedBefore_.insert(id);
  ++starts_[id];
  contexts_[id] = context;
  changed_.emit();
  return true;
}

void ExtensionManager::unload(const std::string& id) {
  auto it = contexts_.find(id);
  if (it == contexts_.end()) return;
  // The context id is copied before the entry goes, because the engine needs it afterwards. The
  // map lets go first, so whoever the engine tells about the unload finds no context here.
  const std::string contextId = it->second->id();
  contexts_.erase(it);
  // The page configuration belongs to this context; the next extension page gets a fresh one.
  configurations_.erase(id);
  // A check still waiting for this context is dropped, so a wanted stop is not taken for a dead
  // background.
  reviveChecks_.erase(id);
  if (engine_) engine_->unload(contextId);
  changed_.emit();
}

void ExtensionManager::save() { file_.write(installed_); }

void ExtensionManager::setEnabled(const std::string& id, bool on) {
  auto it = std::find_if(installed_.begin(), installed_.end(), [&](const auto& r) { return r.id == id; });
  if (it == installed_.end()) return;
  // The choice is saved before the extension starts or stops, so it holds even when the load
  // fails. An enabled extension may thus have no context.
  it->enabled = on;
  save();
  if (!on) {
    unload(id);
  } else if (!contexts_.count(id)) {
    load(id);
  }
  changed_.emit();
}

void ExtensionManager::setPinned(const std::string& id, bool on) {
  auto it = std::find_if(installed_.begin(), installed_.end(), [&](const auto& r) { return r.id == id; });
  if (it == installed_.end()) return;
  it->pinned = on;
  save();
  changed_.emit();
}

void ExtensionManager::remove(const std::string& id) {
  // Only a valid id names anything on disk or in the stores.
  if (!ExtensionsFolder::isValidId(id)) return;
  std::string contextId = id;
  // Taken before the unload, since the running context is where the engine's id comes from.
  // Without one, the record id stands in.
  if (auto running = context(id)) contextId = running->id();
  unload(id);
  if (engine_) engine_->remove(contextId);
  errors_.erase(id);
  // What is stored under the extension's id goes with it, so a later install with the same id
  // starts afresh.
  defaults_.remove("extensions.settings." + id);
  defaults_.remove("extensions.granted." + id);
  defaults_.remove("extensions.newtab." + id);
  starts_.erase(id);
  loadedBefore_.erase(id);
  std::erase_if(installed_, [&](const auto& r) { return r.id == id; });
  // Saved before the folder is deleted: a stop in between leaves a folder nobody lists, not a
  // record whose files are gone.
  save();
  if (auto folder = folder_.folder(id)) removeQuietly(*folder);
  changed_.emit();
}

void ExtensionManager::revive(const std::string& id, const std::string& reason) {
  const InstalledExtension* installed = record(id);
  if (!installed || !installed->enabled) return;
  const double now = clock_.now();
  // One restart per gap, or an extension that dies on each start would be restarted in an endless
  // round. A time exactly equal to `reviveGap` is still too soon.
  if (auto last = revived_.find(id); last != revived_.end() && !(now - last->second > reviveGap)) return;
  // Noted before the restart, so an attempt whose load fails counts as well.
  revived_[id] = now;
  report("restarted the extension: " + reason, id);
  // The person may be looking at its popup (its page is often what found the extension dead): it goes
  // with the old context and comes back on the same page of the new one.
  std::optional<std::string> popupPath;
  if (auto shown = popupShowing ? popupShowing(id) : std::nullopt) {
    auto running = context(id);
    // Only the part after the base address is kept, because the new context builds its own full
    // address. A page at base plus "popup.html?x=1" leaves "popup.html?x=1", and the base alone
    // leaves an empty path.
    if (running && running->owns(*shown))
      popupPath = shown->size() > running->baseUrl().size() ? shown->substr(running->baseUrl().size()) : "";
  }
  unload(id);
  if (!load(id) || !popupPath || !showPopup) return;
  if (auto running = context(id)) showPopup(id, running->url(*popupPath));
}

// An extension that reloads itself (some do on their first start) gets a new context here too; left to the
// engine alone, this list would keep the old one and a later revive would unload the new one.
bool ExtensionManager::reloadExtension(const std::string& contextId) {
  auto id = recordOf(contextId);
  // False tells the caller that nothing runs here under that id. True means that the reload was
  // taken over, not that the new context started; `load` reports a failure.
  if (!id || !contexts_.count(*id)) return false;
  unload(*id);
  load(*id);
  return true;
}

void ExtensionManager::refuseFolder(const fs::path& folder, const std::string& reason) {
  announce(reason);
  // Kept beside the announcement, so the reason stays readable until it is dismissed or another
  // folder is refused.
  folderRefusal_ = FolderRefusal{folder.string(), reason};
  changed_.emit();
}

void ExtensionManager::dismissFolderRefusal() {
  if (!folderRefusal_) return;
  folderRefusal_.reset();
  changed_.emit();
}

void ExtensionManager::report(const std::string& message, const std::string& id) {
  // Creates the list with the first message. Past `maxErrors` the oldest messages are dropped, so
  // the newest ones are kept.
  auto& list = errors_[id];
  list.push_back(message);
  if (list.size() > maxErrors) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(maxErrors));
  changed_.emit();
}

void ExtensionManager::backgroundGone(const std::string& extensionId, WebKitWebView*) {
  auto id = recordOf(extensionId);
  if (!id) return;
  auto running = context(*id);
  if (!running) return;
  // Unloading also ends the background: only one that died under a context still loaded counts.
  auto alive = lifetime_.token();
  // Held weakly, so the waiting check doesn't keep the old context alive. It is compared
  // afterwards: a reload during the delay put another context in its place, and nothing needs
  // reviving then.
  std::weak_ptr<ExtensionContext> was = running;
  // The wait gives an unload that is under way time to finish. A second report for the same
  // extension replaces the first check instead of adding one.
  reviveChecks_[*id] = clock_.after(reviveDelay, [this, alive, was, id = *id] {
    if (alive.expired()) return;
    auto now = context(id);
    if (!now || now != was.lock()) return;
    revive(id, "its worker failed to start");
  });
}

void ExtensionManager::announce(const std::string& text) {
  // Without a browser there is no toast to show, so the text goes to the log.
  if (browser_)
    browser_->toast.announce(text);
  else
    g_message("Extensions: %s", text.c_str());
}

void ExtensionManager::log(const std::string& line) { g_message("%s", line.c_str()); }

void ExtensionManager::openOptions(const std::string& id) {
  auto running = context(id);
  // The options address comes from the running context, so a stopped extension opens nothing.
  if (!running || !browser_) return;
  const std::string url = running->optionsPageUrl();
  if (url.empty()) return;
  browser_->openTab(url, Focus::select, Placement::afterCurrent, nullptr);
}

// ---- Extension pages in tabs ----------------------------------------------------------------------------

std::string ExtensionManager::tabAddress(const std::string& url) const { return chromeURL(url); }

std::string ExtensionManager::chromeURL(const std::string& url) {
  constexpr std::string_view webkit = "webkit-extension:";
  if (url.compare(0, webkit.size(), webkit) == 0) return "chrome-extension:" + url.substr(webkit.size());
  return url;
}

std::optional<std::string> ExtensionManager::extensionOf(const std::string& url) const {
  const std::string mapped = chromeURL(url);
  constexpr std::string_view scheme = "chrome-extension://";
  if (mapped.compare(0, scheme.size(), scheme) != 0) return std::nullopt;
  std::string host = mapped.substr(scheme.size());
  // The host ends at the first slash, question mark or hash: "abc/p.html?x" gives "abc". When none
  // is there, the whole rest is the host.
  host = host.substr(0, host.find_first_of("/?#"));
  if (host.empty()) return std::nullopt;
  return host;
}

std::shared_ptr<PageConfiguration> ExtensionManager::configurationFor(const std::string& url) {
  auto host = extensionOf(url);
  if (!host) return nullptr;
  auto id = recordOf(*host);
  // Null means an ordinary page. A recorded extension that isn't running gets null too, since its
  // pages need a live context.
  if (!id || !context(*id)) return nullptr;
  // One configuration per extension, made for its first page and shared by the later ones until
  // the extension is unloaded.
  auto& configuration = configurations_[*id];
  if (!configuration) {
    // Extension pages keep their data in the shared store whatever space is current.
    configuration = Tab::makeConfiguration(Privacy::normal, std::string(Space::defaultID), nullptr);
    configuration->extension = *id;
  }
  return configuration;
}

// A tab can't change its configuration, so moving between web pages and extension pages, or from
// one extension to another, puts a new tab in the old one's place. The new tab keeps the old one's
// privacy and its bench purpose.
void ExtensionManager::cross(Tab& tab, const std::string& url) {
  // A tab that isn't in the list has no place for a replacement to take.
  if (!browser_ || browser_->tabList.indexOf(tab) < 0) return;
  auto configuration = configurationFor(chromeURL(url));
  std::shared_ptr<Tab> replacement;
  if (tab.isPrivate()) {
    if (!configuration) {
      // Back from an extension page, a private tab never carries a persistent store into web pages.
      auto store = tab.configuration() ? tab.configuration()->store : nullptr;
      // The shared store of an extension page is persistent, so it is dropped here. A private
      // store is passed on, which keeps the private session together.
      if (store && store->persistent) store = nullptr;
      configuration = Tab::makeConfiguration(Privacy::isPrivate, std::nullopt, store);
    }
    replacement = browser_->makeTab(Privacy::isPrivate, tab.bench() ? Purpose::bench : Purpose::browsing, configuration);
  } else {
    replacement = browser_->makeTab(Privacy::normal, tab.bench() ? Purpose::bench : Purpose::browsing, configuration);
  }
  // The replacement takes its place in the list before it loads, so the page starts in a tab the
  // browser already knows.
  browser_->replaceTab(tab, replacement);
  replacement->go(url);
}

// ---- Store installs and updates ----------------------------------------------------------------------------

std::vector<StoreInstallDelegate::Record> ExtensionManager::storeRecords() const {
  std::vector<Record> records;
  // Extensions loaded from a folder are left out, so the store never looks for updates to them.
  for (const auto& installed : installed_)
    if (installed.fromStore) records.push_back({installed.id, installed.name, installed.version, installed.permissions});
  return records;
}

// Finishes an install or update that already lies in its staging folder. `put` does the work and
// takes the person's answer; it runs at once when no question is needed. On each path where it
// acts, the staging folder is either moved into place or removed, and `done` is called once.
void ExtensionManager::finish(StoreArrival arrival, std::function<void(Finished, std::string)> done) {
  auto alive = lifetime_.token();
  auto put = [this, alive, arrival, done](bool yes) {
    if (alive.expired()) return;
    const std::string& id = arrival.id;
    if (!yes) {
      removeQuietly(arrival.staging);
      done(Finished::declined, {});
      return;
    }
    // Looked up only after the answer, since the records may have changed while the question was
    // open.
    const InstalledExtension* before = record(id);
    if (arrival.update != (before != nullptr)) {
      // Removed while its update was on the way, or installed twice: leave what is recorded alone.
      removeQuietly(arrival.staging);
      done(Finished::failed, tr("Couldn't copy the extension"));
      return;
    }
    const bool wasRunning = contexts_.count(id) > 0;
    // The old context goes before its files are moved away under it.
    unload(id);
    if (!swapIn(id, arrival.staging)) {
      removeQuietly(arrival.staging);
      if (wasRunning) load(id);  // the old copy is back in place
      done(Finished::failed, tr("Couldn't copy the extension"));
      return;
    }
    // An update starts from the old record, so whether it is enabled and pinned carries over. A
    // new install is switched on.
    InstalledExtension updated = before ? *before : InstalledExtension{};
    updated.id = id;
    updated.name = arrival.name;
    updated.version = arrival.version;
    updated.permissions = arrival.permissions;
    updated.fromStore = true;
    // With no source folder, a later `reloadFromFolder` reads the installed copy instead of
    // copying from elsewhere.
    updated.source.reset();
    if (!before) updated.enabled = true;
    auto it = std::find_if(installed_.begin(), installed_.end(), [&](const auto& r) { return r.id == id; });
    if (it != installed_.end())
      *it = updated;
    else
      installed_.push_back(updated);
    save();
    // Old messages go before `load`, so what remains afterwards is about the new version.
    errors_.erase(id);
    changed_.emit();
    if (!updated.enabled) {
      // A disabled extension is updated on disk but stays stopped, which still counts as
      // installed.
      done(Finished::installed, {});
      return;
    }
    done(load(id) ? Finished::installed : Finished::notStarted, {});
  };
  if (!arrival.ask) {
    put(true);
    return;
  }
  const InstallQuestion& question = arrival.question;
  questions_->ask({question.title, question.detail, question.yes, question.no}, [put](bool yes) { put(yes); });
}

// ---- Installing from a folder -------------------------------------------------------------------------------

void ExtensionManager::installFromStore(const std::string& text, bool ask) {
  if (!storeInstaller_) {
    announce(tr("Installing from the store isn't available in this build"));
    return;
  }
  storeInstaller_->install(text, ask);
}

// What reading a folder off the main thread found: a refusal, or the copy's extension with what the
// question and the record show of it.
struct ExtensionManager::FolderReading {
  fs::path folder;   // as it was given
  fs::path source;   // absolute
  fs::path staging;  // the copy
  std::optional<std::string> refusal;
  // Null until the reading succeeds. Null without a refusal means that the extension's files were
  // found unusable during a reload.
  std::shared_ptr<const Extension> extension;
  std::vector<std::string> lines;
  std::vector<std::string> permissions;
};

namespace {

// Copies, prepares and reads an unpacked extension; runs off the main thread, so it touches nothing but
// its own reading and the files.
void readUnpacked(ExtensionManager::FolderReading& read, const ExtensionPreparation* preparation,
                  const std::string& language, const std::string& id) {
  // A leftover of an earlier try would mix with the new files, so the place is emptied first. Each
  // failure below empties it again, and the caller only has to show the refusal.
  removeQuietly(read.staging);
  if (auto copy = ExtensionFolderCopy::copy(read.folder, read.staging); !copy) {
    removeQuietly(read.staging);
    auto reason = copy.error().reason();
    read.refusal = reason ? tr("Couldn't copy the extension: %@", {*reason}) : tr("Couldn't copy the extension");
    return;
  }
  if (preparation)
    if (auto prepared = preparation->prepare(read.staging, true); !prepared.ok()) {
      removeQuietly(read.staging);
      read.refusal = tr("Couldn't add the extension: %@", {prepared.error().message});
      return;
    }
  // Read from the prepared copy, not from the folder given, so the question describes the files
  // that will be installed.
  auto extension = Extension::read(read.staging, language, id);
  if (!extension->usable()) {
    removeQuietly(read.staging);
    std::string reasons;
    // The reasons make one line: two errors "a" and "b" read "a; b".
    for (const auto& line : extension->errors()) reasons += (reasons.empty() ? "" : "; ") + line;
    read.refusal = tr("Couldn't add the extension: %@", {reasons});
    return;
  }
  read.lines = PermissionDescriptions::lines(*extension, read.staging);
  read.permissions = PermissionDescriptions::permissionList(*extension, read.staging);
  read.extension = std::move(extension);
}

}  // namespace

void ExtensionManager::useWorker(Worker worker) {
  // Without a worker, both parts run at once on the calling thread. Any worker given must call
  // `done` after `work` has ended, and on the main thread, because `done` changes the records.
  worker_ = worker ? std::move(worker) : Worker([](std::function<void()> work, std::function<void()> done) {
    work();
    done();
  });
}

void ExtensionManager::loadUnpacked(const fs::path& folder, bool ask) {
  std::error_code ec;
  // A new try clears the refusal of the last one, so an old reason isn't shown beside the new
  // result.
  dismissFolderRefusal();
  if (!fs::is_regular_file(folder / "manifest.json", ec)) {
    refuseFolder(folder, tr("That folder has no manifest.json"));
    return;
  }
  // An id counts as taken when a record has it or when another folder is still being read under
  // it; that one has no record yet.
  std::string id = newUnpackedId();
  while (record(id) || readingIds_.count(id)) id = newUnpackedId();
  auto staging = folder_.staging(id);
  if (!staging || !AtomicFile::ensureFolder(folder_.root())) {
    refuseFolder(folder, tr("Couldn't copy the extension"));
    return;
  }
  readingIds_.insert(id);
  auto read = std::make_shared<FolderReading>();
  read->folder = folder;
  // Made absolute because it is kept in the record, and a later run may start in another working
  // directory.
  read->source = fs::absolute(folder, ec);
  read->staging = *staging;
  // The copy, the preparation and the reading of a large extension take long: the window keeps answering.
  std::shared_ptr<const ExtensionPreparation> preparation =
      preparation_ ? std::make_shared<const ExtensionPreparation>(*preparation_) : nullptr;
  auto alive = lifetime_.token();
  // Only a test run may install without the question.
  const bool asking = ask || !testRun_;
  // The work gets the shared reading, its own copy of the preparation and the language as it is
  // now, so nothing in it reaches into the manager from the other thread.
  worker_([read, preparation, id, language = InterfaceLanguage::locale()] { readUnpacked(*read, preparation.get(), language, id); },
          [this, alive, read, id, asking] {
            if (alive.expired()) return;
            // The id is free again whatever the reading found; after an install without a
            // question, the record holds it from here on.
            readingIds_.erase(id);
            if (read->refusal) {
              refuseFolder(read->folder, *read->refusal);
              return;
            }
            finishUnpacked(id, *read, asking);
          });
}

void ExtensionManager::finishUnpacked(const std::string& id, const FolderReading& read, bool ask) {
  const Extension& extension = *read.extension;
  // An extension without a name is shown and recorded under its id.
  const std::string name = extension.name().empty() ? id : extension.name();
  // Holds copies of what it needs, because the answer may come long after `read` has gone.
  auto install = [this, id, staging = read.staging, source = read.source, name, version = extension.version(),
                  permissions = read.permissions](bool yes) {
    if (!yes) {
      removeQuietly(staging);
      return;
    }
    if (!swapIn(id, staging)) {
      removeQuietly(staging);
      refuseFolder(source, tr("Couldn't copy the extension"));
      return;
    }
    InstalledExtension record;
    record.id = id;
    record.name = name;
    // A missing version is recorded as "?", so the record never has an empty one.
    record.version = version.empty() ? "?" : version;
    record.enabled = true;
    record.fromStore = false;
    record.permissions = permissions;
    record.source = source.string();
    // Clears an earlier record with this id, so the list never holds it twice.
    std::erase_if(installed_, [&](const auto& r) { return r.id == id; });
    installed_.push_back(record);
    // The record is added and saved before `load`, which refuses an id without one. An extension
    // that can't start stays installed.
    save();
    changed_.emit();
    const bool started = load(id);
    announce(started ? tr("%@ is installed", {name}) : tr("%@ is installed, but WebKit couldn't start it", {name}));
  };
  if (!ask) {
    install(true);
    return;
  }
  auto alive = lifetime_.token();
  const auto question = InstallQuestion::toInstall(name, read.lines);
  questions_->ask({question.title, question.detail, question.yes, question.no},
                  [alive, install](bool yes) {
                    if (!alive.expired()) install(yes);
                  });
}

// Puts the staged folder in the place of the extension's own, in steps that a stopped run can
// recover from: the old copy is moved aside, the new one moved in, and the old one deleted last.
// On false the staging folder is left for the caller to remove. The extension should be unloaded
// before the call.
bool ExtensionManager::swapIn(const std::string& id, const fs::path& staging) {
  auto target = folder_.folder(id);
  if (!target) return false;
  const fs::path aside = folder_.root() / (".aside-" + id);
  std::error_code ec;
  // A folder left there would make the rename below fail, since a directory can't be renamed onto
  // one that isn't empty.
  removeQuietly(aside);
  const bool hadOld = fs::exists(*target, ec);
  if (hadOld) {
    fs::rename(*target, aside, ec);
    if (ec) return false;
  }
  fs::rename(staging, *target, ec);
  if (ec) {
    // The old copy comes back, so what ran before still runs.
    if (hadOld) {
      std::error_code back;
      fs::rename(aside, *target, back);
    }
    return false;
  }
  // Deleted only once the new copy is in place; until then it is the way back.
  if (hadOld) removeQuietly(aside);
  return true;
}

void ExtensionManager::reloadFromFolder(const std::string& id) {
  const InstalledExtension* installed = record(id);
  if (!installed) return;
  // A second request while the first is still working, or waiting for its answer, is ignored.
  if (!reloading_.insert(id).second) return;
  // A store update of the same extension must not swap its folder at the same time.
  if (storePackages_ && !storePackages_->begin(id)) {
    // Only this side's mark is taken back. `endReload` would also end the claim on the packages,
    // which another job holds.
    reloading_.erase(id);
    announce(CrxRefusal::of(CrxRefusal::Kind::busy).text());
    return;
  }
  // Copied, because the record may be gone by the time the worker needs the name.
  const std::string name = installed->name;
  auto read = std::make_shared<FolderReading>();
  std::optional<fs::path> staged;
  // With a source folder the files are copied anew; without one, the installed folder is read
  // where it lies and the extension only restarts.
  if (installed->source) {
    const fs::path source = *installed->source;
    // Another try with the folder that was refused: its old reason is told again only if it still holds.
    if (folderRefusal_ && folderRefusal_->folder == source.string()) dismissFolderRefusal();
    std::error_code ec;
    if (!fs::is_regular_file(source / "manifest.json", ec)) {
      // From here on, each way out has to pass through `endReload`, or this extension could be
      // neither reloaded nor updated again in this run.
      endReload(id);
      refuseFolder(source, tr("The folder %@ was loaded from is gone", {name}));
      return;
    }
    auto staging = folder_.staging(id);
    if (!staging) {
      endReload(id);
      return;
    }
    staged = *staging;
    read->folder = read->source = source;
    read->staging = *staging;
  } else if (auto folder = folder_.folder(id)) {
    // The installed folder itself, not a copy. `staged` stays empty, and that is what keeps the
    // later steps from removing it.
    read->staging = *folder;
  }
  std::shared_ptr<const ExtensionPreparation> preparation =
      preparation_ ? std::make_shared<const ExtensionPreparation>(*preparation_) : nullptr;
  auto alive = lifetime_.token();
  worker_(
      [read, preparation, id, name, copy = staged.has_value(), language = InterfaceLanguage::locale()] {
        // Copying and preparing happen only for a staged reload, so the installed folder is never
        // emptied here.
        if (copy) {
          removeQuietly(read->staging);
          if (auto copied = ExtensionFolderCopy::copy(read->source, read->staging); !copied) {
            removeQuietly(read->staging);
            auto reason = copied.error().reason();
            read->refusal = reason ? tr("Couldn't copy %@ again: %@", {name, *reason}) : tr("Couldn't copy %@ again", {name});
            return;
          }
          if (preparation)
            if (auto prepared = preparation->prepare(read->staging, true); !prepared.ok()) {
              removeQuietly(read->staging);
              read->refusal = name + tr(" wasn't reloaded: %@", {prepared.error().message});
              return;
            }
        }
        auto extension = Extension::read(read->staging, language, id);
        // Leaves `extension` null without a refusal; `finishReload` decides what that means.
        if (!extension->usable()) return;
        read->lines = PermissionDescriptions::lines(*extension, read->staging);
        read->permissions = PermissionDescriptions::permissionList(*extension, read->staging);
        read->extension = std::move(extension);
      },
      [this, alive, read, id, staged] {
        if (alive.expired()) return;
        if (read->refusal) {
          endReload(id);
          refuseFolder(read->source, *read->refusal);
          return;
        }
        finishReload(id, staged, *read);
      });
}

void ExtensionManager::finishReload(const std::string& id, std::optional<fs::path> staged, const FolderReading& read) {
  const InstalledExtension* installed = record(id);
  // Removed while the worker was reading: the copy has no owner left, so it is thrown away.
  if (!installed) {
    if (staged) removeQuietly(*staged);
    endReload(id);
    return;
  }
  // A copy, because the question may stay open while the list changes, and a pointer into it would
  // not survive that.
  const InstalledExtension before = *installed;
  std::shared_ptr<const Extension> extension = read.extension;
  // A new copy that can't be read is given up and the running one stays. Without a copy the reload
  // goes on, and `load` tells what is wrong.
  if (!extension && staged) {
    removeQuietly(*staged);
    endReload(id);
    announce(before.name + tr(" wasn't reloaded — its manifest couldn't be read"));
    return;
  }
  auto swap = [this, id, staged, before, extension, permissions = read.permissions](bool yes) {
    if (!yes) {
      if (staged) removeQuietly(*staged);
      // The claim was held while the question was open, so no update could swap the folder in the
      // meantime.
      endReload(id);
      announce(before.name + tr(" wasn't reloaded — it asks for more than before"));
      return;
    }
    // Unloaded only after a yes, so a declined reload leaves the running extension untouched.
    unload(id);
    // The messages so far belong to the old files; those that `load` adds below belong to the new
    // ones.
    errors_.erase(id);
    if (staged && !swapIn(id, *staged)) {
      removeQuietly(*staged);
      endReload(id);
      announce(tr("Couldn't copy %@ again", {before.name}));
      // The old copy is back in place: it runs again.
      if (before.enabled) load(id);
      return;
    }
    auto it = std::find_if(installed_.begin(), installed_.end(), [&](const auto& r) { return r.id == id; });
    if (extension && it != installed_.end()) {
      // What was read of the copy is what now lies in the extension's folder.
      if (!extension->name().empty()) it->name = extension->name();
      if (!extension->version().empty()) it->version = extension->version();
      it->permissions = permissions;
      save();
    }
    // The folder is settled now, so the claim is released before the start.
    endReload(id);
    // Read again for the current name and switch: one that was turned off during the reload stays
    // off.
    const InstalledExtension* now = record(id);
    // A reload never leaves an enabled extension stopped, with or without a browser to tell.
    if (now && now->enabled) {
      const bool started = load(id);
      announce(now->name + (started ? tr(" reloaded") : tr(" couldn't start — see Settings › Extensions")));
    }
    changed_.emit();
  };
  // The person is asked only when the new files want more than the recorded permissions. With no
  // extension read there is nothing to compare, and the old files simply start again.
  if (!extension || !PermissionDescriptions::grew(before.permissions, read.permissions)) {
    swap(true);
    return;
  }
  std::string name = extension->name().empty() ? before.name : extension->name();
  // The question names the new version, as in "Notes 2.1".
  if (!extension->version().empty()) name += " " + extension->version();
  auto alive = lifetime_.token();
  const auto question = InstallQuestion::toInstall(name, read.lines);
  questions_->ask({question.title, question.detail, question.yes, question.no},
                  [alive, swap](bool yes) {
                    if (!alive.expired()) swap(yes);
                  });
}

// ---- What the engine asks of the browser -----------------------------------------------------------------

std::string ExtensionManager::nameOf(const ExtensionContext& context) const {
  const std::string& name = context.extension().name();
  return name.empty() ? tr("An extension") : name;
}

void ExtensionManager::askToAllow(ExtensionContext& context, const std::string& what, const std::string& detail,
                                  std::function<void(bool)> done) {
  // The title joins name and request, as in "Notes asks for more access". The answer goes straight
  // to `done`, which must not rely on this manager still being there.
  questions_->ask({nameOf(context) + " " + what, detail, tr("Allow"), tr("Don't Allow")}, std::move(done));
}

void ExtensionManager::openNewTab(const ExtensionTabRequest& request, ExtensionContext&,
                                  std::function<void(ExtensionTab*)> done) {
  if (!browser_) return done(nullptr);
  // An empty address opens a blank page, so the extension still gets a tab.
  const std::string url = request.url.empty() ? "about:blank" : request.url;
  auto tab = browser_->openTab(url, request.active ? Focus::select : Focus::background, Placement::atEnd, nullptr);
  if (tab && request.pinned) browser_->tabList.pin(*tab);
  // Null when no tab opened or when there is no adapter for it, so the extension gets no handle to
  // a tab it may not see.
  done(tab && tabAdapter ? tabAdapter(*tab) : nullptr);
}

void ExtensionManager::openNewWindow(const ExtensionWindowRequest& request, ExtensionContext&,
                                     std::function<void(ExtensionWindow*)> done) {
  if (!browser_) return done(nullptr);
  // One browser window: the tabs open in it.
  for (std::size_t i = 0; i < request.tabUrls.size(); ++i)
    browser_->openTab(request.tabUrls[i], i == 0 && request.focused ? Focus::select : Focus::background,
                      Placement::atEnd, nullptr);
  done(windowAdapter ? windowAdapter() : nullptr);
}

void ExtensionManager::openOptionsPage(ExtensionContext& context, std::function<void()> done) {
  const std::string url = context.optionsPageUrl();
  if (!url.empty() && browser_) browser_->openTab(url, Focus::select, Placement::afterCurrent, nullptr);
  // Called also when there is no options page or no browser, so the extension isn't left waiting.
  done();
}

void ExtensionManager::askForMoreAccess(ExtensionContext& context, const std::string& text,
                                        std::function<void(bool)> done) {
  askToAllow(context, tr("asks for more access"), text, std::move(done));
}

void ExtensionManager::promptForPermissions(const std::set<std::string>& permissions, std::optional<int>,
                                            ExtensionContext& context, std::function<void(PermissionAnswer)> done) {
  std::string detail;
  // The set is sorted, so the names come in alphabetical order: "history, tabs".
  for (const auto& name : permissions) detail += (detail.empty() ? "" : ", ") + name;
  askForMoreAccess(context, detail, [permissions, done](bool yes) {
    // All or nothing: a yes grants the whole set, a no grants an empty one. No end date is given.
    done(PermissionAnswer{yes ? permissions : std::set<std::string>{}, std::nullopt});
  });
}

void ExtensionManager::promptForPermissionToAccessURLs(const std::set<std::string>& urls, std::optional<int>,
                                                       ExtensionContext& context,
                                                       std::function<void(PermissionAnswer)> done) {
  // Single addresses are refused without a question; the refusal is only logged.
  std::set<std::string> hosts;
  // The set keeps each host once, so many addresses on one site make one entry. Addresses without
  // a host are left out of the line.
  for (const auto& url : urls) {
    const std::string host = MatchPattern::hostOf(url);
    if (!host.empty()) hosts.insert(host);
  }
  std::string line = "(refused) " + (context.extension().name().empty() ? std::string("?") : context.extension().name()) +
                     " → ";
  bool first = true;
  for (const auto& host : hosts) {
    line += (first ? "" : ", ") + host;
    first = false;
  }
  questions_->note(line);
  // An empty answer grants nothing, and it is given at once because nobody is asked.
  done({});
}

void ExtensionManager::promptForMatchPatterns(const std::set<std::string>& patterns, std::optional<int>,
                                              ExtensionContext& context, std::function<void(PermissionAnswer)> done) {
  bool everything = false;
  std::string sites;
  for (const auto& text : patterns) {
    auto pattern = MatchPattern::parse(text);
    // One pattern for all hosts is enough for the question to say "every website", however many
    // narrower ones stand beside it.
    if (pattern && (pattern->matchesAllHosts() || pattern->matchesAllUrls())) everything = true;
    sites += (sites.empty() ? "" : ", ") + text;
  }
  askToAllow(context, tr("wants to read and change %@", {everything ? tr("every website") : sites}),
             tr("Until you remove the extension."), [patterns, done](bool yes) {
               // The patterns are granted as they were asked for; the wording of the question
               // changes only what is shown.
               done(PermissionAnswer{yes ? patterns : std::set<std::string>{}, std::nullopt});
             });
}

// The toolbar's buttons are built from the action, so a change to it is told like any other change
// of the list.
void ExtensionManager::didUpdateAction(ExtensionContext&) { changed_.emit(); }

std::string ExtensionManager::popupPage(ExtensionContext& context, const std::string& engineUrl) const {
  if (!popups_ || !browser_ || !browser_->current()) return engineUrl;
  // Popups are kept by context id and tab id, so the current tab's own popup comes before the one
  // for every tab. No entry, or an empty path, leaves the engine's page.
  const auto path = popups_->popupFor(context.id(), browser_->current()->id());
  if (!path || path->empty()) return engineUrl;
  // Only a page of the extension opens in its popup.
  if (path->find("://") != std::string::npos) return context.owns(*path) ? *path : engineUrl;
  return context.url(*path);
}

void ExtensionManager::presentPopup(ExtensionContext& context, const std::string& url, std::function<void()> done) {
  // The browser side knows extensions by record id, so the context id is translated first. `done`
  // is called whether or not a popup was shown.
  if (auto id = recordOf(context.id()); id && showPopup) showPopup(*id, popupPage(context, url));
  done();
}

void ExtensionManager::sendNativeMessage(const json&, const std::string&, ExtensionContext&,
                                         std::function<void(json, std::string)> done) {
  // Every message is answered at once with a null reply and an error text, so the extension can
  // handle the refusal.
  done(nullptr, "Native messaging is not available.");
}

}  // namespace tolva
