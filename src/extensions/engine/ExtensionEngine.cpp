/*
 * Ties the life of each extension to the services around it. load() reads the folder, makes the
 * context, then adds its files, content scripts and background; unload() takes these down again
 * before the context itself goes. Whatever is sent to an extension passes the event gate, which is
 * held while the background starts and released when it runs or fails. Pages come and go through
 * attach() and detach(), apart from the backgrounds, which share only the bridge with them.
 * Observers are told of each of these steps.
 */
#include "extensions/engine/ExtensionEngine.h"
#include "core/JsonText.h"
#include "extensions/engine/ExtensionContextsDelegate.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <glib.h>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionApis.h"
#include "extensions/engine/ExtensionBackgroundHost.h"
#include "extensions/engine/ExtensionBridge.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionDatabase.h"
#include "extensions/engine/ExtensionEventGate.h"
#include "extensions/engine/ExtensionHostObserver.h"
#include "extensions/engine/ExtensionNetwork.h"
#include "extensions/engine/ExtensionPageMenu.h"
#include "extensions/engine/ExtensionTabRegistry.h"
#include "pages/PageSetup.h"

namespace tolva {

ExtensionEngine::ExtensionEngine(ExtensionContextsDelegate& delegate, Clock& clock, Options options)
    : options_(std::move(options)), contexts_(delegate, clock) {
  // The options carry a bare pointer, so the engine keeps its own reference until the end of the
  // destructor.
  if (options_.session) g_object_ref(options_.session);
  // Background views are web views too: the web-process module and its sandbox path come first.
  PageSetup::prepareProcess();
  ExtensionScheme::install(options_.sandboxFolders);
  ExtensionScheme::addSource(this);
  // The bridge gives new web processes the loaded extensions: it too comes before the first view.
  tabs_ = std::make_unique<ExtensionTabRegistry>();
  // An id that is not loaded has no private access.
  tabs_->privateAccess = [this](const std::string& id) {
    auto context = contexts_.context(id);
    return context && context->privateAccess();
  };
  // The registry stands in when the options name no delegate, so it has to exist before the
  // bridge. The gate, the APIs and the network below are each built on objects made before them.
  bridge_ = std::make_unique<ExtensionBridge>(
      contexts_, options_.bridgeDelegate ? options_.bridgeDelegate : static_cast<ExtensionBridgeDelegate*>(tabs_.get()));
  events_ = std::make_unique<ExtensionEventGate>(*bridge_);
  apis_ = std::make_unique<ExtensionApis>(
      contexts_, *events_, clock,
      options_.storageFolder.empty() ? ExtensionDatabases::defaultFolder() : options_.storageFolder,
      options_.testRun, options_.acceptLanguages, tabs_.get());
  for (auto* api : apis_->all()) bridge_->add(*api);
  bridge_->setBackgroundWait([this](const std::string& id, const void* from, std::function<void()> go,
                                    std::function<void()> dropped) {
    waitForBackground(id, from, std::move(go), std::move(dropped));
  });
  network_ = std::make_unique<ExtensionNetwork>(contexts_, *bridge_, *events_, apis_->databases(), clock, options_.session);
  addObserver(&network_->observer());
  network_->setTabIds(tabs_.get());
  // A closed tab's own action values go with it.
  tabs_->tabClosed().connect([this](ExtensionTab&, int tabId, int, bool) { apis_->actions().forgetTab(tabId); });
  bridge_->addPageData(&ExtensionApis::pageData);
  // Scripts registered while running join the manifest's in pages loaded from then on.
  apis_->registeredScripts().changed().connect([this](const std::string& id) { rebuildScripts(id); });
  // The reload is asked for from inside one of the extension's own calls: it runs once that call is done.
  bridge_->runtime().reloadRequested().connect([this, alive = std::weak_ptr<bool>(alive_)](const std::string& id) {
    // The idle callback may run after the engine is gone. The engine pointer is therefore used
    // only while the weak pointer still finds alive_, and the destroy function given to
    // g_idle_add_full frees this struct in either case.
    struct Later {
      ExtensionEngine* engine;
      std::weak_ptr<bool> alive;
      std::string id;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](void* data) -> gboolean {
          auto* later = static_cast<Later*>(data);
          if (later->alive.expired()) return G_SOURCE_REMOVE;
          // Whoever keeps the running contexts reloads it, so that none of them is left holding the old one.
          if (!later->engine->contexts_.delegate().reloadExtension(later->id)) later->engine->reload(later->id);
          return G_SOURCE_REMOVE;
        },
        new Later{this, alive, id}, [](void* data) { delete static_cast<Later*>(data); });
  });
}

ExtensionEngine::~ExtensionEngine() {
  // The ids are copied first, because unload() removes contexts from the collection that would
  // otherwise be walked.
  std::vector<std::string> ids;
  for (const auto& context : contexts_.contexts()) ids.push_back(context->id());
  for (const auto& id : ids) unload(id);
  ExtensionScheme::removeSource(this);
  // Pages still attached are let go without a call to pageDetached(). The scripts are detached
  // through the manager stored with the view, as in detach().
  for (const auto& [view, manager] : pages_) {
    bridge_->detach(view);
    scripts_.detach(manager);
  }
  // The observer belongs to the network and has to leave the list before the network goes. The
  // resets then run against the order of construction, since the network and the gate hold
  // references to the bridge and the network also uses the databases of the APIs.
  removeObserver(&network_->observer());
  network_.reset();
  apis_.reset();
  events_.reset();
  bridge_.reset();
  if (options_.session) g_object_unref(options_.session);
}

Result<std::shared_ptr<ExtensionContext>> ExtensionEngine::load(const std::filesystem::path& folder,
                                                                 const std::string& id) {
  auto extension = Extension::read(folder, options_.language, id);
  // An unusable extension leaves no trace in the engine: its errors are joined, one per line, and
  // returned before anything is registered.
  if (!extension->usable()) {
    std::string reasons;
    for (const auto& line : extension->errors()) reasons += (reasons.empty() ? "" : "\n") + line;
    return Error{reasons};
  }
  auto loaded = contexts_.load(extension);
  if (!loaded) return loaded;
  auto context = *loaded;
  for (const auto& warning : extension->warnings()) context->reportError(warning);
  files_[context->id()] = std::make_unique<ExtensionFiles>(extension);
  scripts_.add(*context, apis_->registeredScripts().scriptsFor(*context));
  // Registered scripts reach only hosts it may access: a change of access builds them again.
  permissionWatch_[context->id()] =
      context->permissionsChanged().connect([this, id = context->id()] { rebuildScripts(id); });
  // The order matters: starting the background holds the gate, so the event from announceStart()
  // waits until its listeners exist. An extension without a background holds nothing, and the
  // event goes out at once.
  startBackground(*context);
  announceStart(*context);
  // Observers are called from a copy of the list, here and elsewhere, so one that adds or removes
  // an observer during the call does not disturb the loop.
  for (auto* observer : std::vector(observers_)) observer->extensionLoaded(*context);
  return context;
}

// onInstalled the first time a version runs, onStartup when the same version starts again. The last
// version that ran is kept in the extension's own database.
void ExtensionEngine::announceStart(ExtensionContext& context) {
  const std::string version = context.extension().version();
  ExtensionDatabase* db = apis_->databases().open(context.id());
  std::optional<std::string> last;
  if (db && db->ready())
    if (auto values = db->values("engine", {"version"}); values && values->count("version")) {
      const auto stored = JsonText::parse(values->at("version"));
      if (stored.is_string()) last = stored.get<std::string>();
    }
  // With "1.0" stored, version "1.0" sends onStartup, while "1.1" sends onInstalled with reason
  // "update" and previousVersion "1.0". With nothing stored, or a database that is not ready, last
  // is empty, which equals no version, and the reason is "install".
  if (last == version) {
    events_->dispatch(context.id(), "runtime.onStartup", nlohmann::json::array());
    return;
  }
  nlohmann::json details = {{"reason", last ? "update" : "install"}};
  if (last) details["previousVersion"] = *last;
  // The version is stored as JSON text, with its quotes, because the read above parses it and
  // accepts only a string. It is written before the event goes out.
  if (db && db->ready()) db->write("engine", {{"version", nlohmann::json(version).dump()}}, {});
  events_->dispatch(context.id(), "runtime.onInstalled", nlohmann::json::array({details}));
}

bool ExtensionEngine::unload(const std::string& id) {
  auto context = contexts_.context(id);
  if (!context) return false;
  // Observers hear of it first, while the context, background and scripts are still in place. The
  // local shared pointer keeps the context alive to the end of the method.
  for (auto* observer : std::vector(observers_)) observer->extensionUnloading(*context);
  stopBackground(id);
  wokenInVain_.erase(id);
  // Messages still waiting for the background get their dropped callback here. Since the gate
  // entry goes too, a later load begins with an empty queue.
  events_->drop(id);
  scripts_.remove(id);
  if (auto watch = permissionWatch_.find(id); watch != permissionWatch_.end()) {
    watch->second.disconnect();
    permissionWatch_.erase(watch);
  }
  files_.erase(id);
  return contexts_.unload(id);
}

bool ExtensionEngine::reload(const std::string& id) {
  auto context = contexts_.context(id);
  if (!context) return false;
  // The folder is copied, since the context that owns it is about to go. The local pointer is then
  // reset so that it does not keep the old context alive while the new one loads. If that load
  // fails, the extension stays unloaded.
  const auto folder = context->extension().folder();
  context.reset();
  unload(id);
  return load(folder, id).ok();
}

void ExtensionEngine::remove(const std::string& id) {
  // The result is ignored on purpose: an extension that is not loaded still has its stored data
  // erased below.
  unload(id);
  apis_->databases().close(id);
  apis_->erase(id);
}

void ExtensionEngine::rebuildScripts(const std::string& id) {
  if (auto context = contexts_.context(id)) scripts_.add(*context, apis_->registeredScripts().scriptsFor(*context));
}

// The gate is not dropped between the two steps. Events that waited for a background still
// starting stay queued, because hold() keeps an existing list, and they go to the new one.
void ExtensionEngine::restartBackground(const std::string& id) {
  if (auto context = contexts_.context(id)) {
    stopBackground(id);
    startBackground(*context);
  }
}

void ExtensionEngine::loadBackground(const std::string& id, std::function<void(std::optional<std::string> error)> done) {
  using State = ExtensionBackgroundHost::State;
  auto* host = background(id);
  if (!host) return done(std::string("the extension has no background running"));
  if (host->state() == State::running) return done(std::nullopt);
  // The handler has to end its own connection, which is known only after connect() returns, so
  // both sides share it through this pointer.
  auto watch = std::make_shared<sigc::connection>();
  *watch = host->changed().connect([watch, done = std::move(done)](State state) {
    if (state == State::starting) return;
    // Disconnecting can destroy the handler together with what it captured. The callback is copied
    // to the stack first and called from there.
    auto answer = done;
    watch->disconnect();
    answer(state == State::running ? std::nullopt : std::optional<std::string>("its background failed"));
  });
  // The same view loads the page again: the extension itself stays as it is.
  if (host->state() == State::failed) wakeBackground(id, *host);
}

void ExtensionEngine::wakeBackground(const std::string& id, ExtensionBackgroundHost& host) {
  // The hold comes before the start, so nothing sent in between reaches a page without listeners.
  // The handler connected in startBackground() releases it when the host runs or fails again.
  events_->hold(id);
  host.start();
}

// Chrome starts a worker that is not running for a message and delivers the message once the worker's
// script has run. A background failed since it last ran is woken once; a message to one that stays
// failed meets nobody listening.
void ExtensionEngine::waitForBackground(const std::string& id, const void* from, std::function<void()> go,
                                        std::function<void()> dropped) {
  using State = ExtensionBackgroundHost::State;
  auto* host = background(id);
  // The background's own messages never wait for it: it may be sending them while it starts.
  if (!host || host->view() == from) return go();
  // The insert succeeds only for the first message after a failure. That one wakes the background
  // and waits in the gate. If the background fails again, the gate is released, and the next
  // message finds the id in the set, wakes nothing and goes straight through. Reaching the running
  // state clears the id.
  if (host->state() == State::failed && wokenInVain_.insert(id).second) wakeBackground(id, *host);
  events_->after(id, std::move(go), std::move(dropped));
}

void ExtensionEngine::startBackground(ExtensionContext& context) {
  // Without a background page there is no host and no hold, so events for this extension are never
  // delayed here.
  if (ExtensionBackgroundHost::pageUrl(context).empty()) return;
  auto host = std::make_unique<ExtensionBackgroundHost>(context, options_.session);
  auto* made = host.get();
  backgrounds_[context.id()] = std::move(host);
  // Its listeners exist once its page has run: events wait until then.
  events_->hold(context.id());
  // A failure releases the gate as well, or the queue would wait for a background that does not
  // come. The handler stays connected across later starts of the same host, which is how
  // wakeBackground() gets its release.
  made->changed().connect([this, id = context.id()](ExtensionBackgroundHost::State state) {
    if (state == ExtensionBackgroundHost::State::running) wokenInVain_.erase(id);
    if (state != ExtensionBackgroundHost::State::starting) events_->release(id);
  });
  // The bridge is attached and the observers told before the page starts, so its first script
  // already finds the API.
  bridge_->attach(made->view());
  for (auto* observer : std::vector(observers_)) observer->backgroundStarted(context, made->view());
  made->start();
}

void ExtensionEngine::stopBackground(const std::string& id) {
  auto it = backgrounds_.find(id);
  if (it == backgrounds_.end()) return;
  // The host leaves the map before the observers are called: background() already answers nullptr
  // for this id, while the view passed to them lives until the method returns.
  auto host = std::move(it->second);
  backgrounds_.erase(it);
  for (auto* observer : std::vector(observers_)) observer->backgroundGone(id, host->view());
  bridge_->detach(host->view());
}

WebKitWebView* ExtensionEngine::backgroundView(const std::string& id) const {
  auto* host = background(id);
  return host ? host->view() : nullptr;
}

std::optional<double> ExtensionEngine::backgroundQuietFor(const std::string& id) const {
  WebKitWebView* view = backgroundView(id);
  auto last = view ? bridge_->lastCallFrom(view) : std::nullopt;
  if (!last) return std::nullopt;
  // Both times are in microseconds of the monotonic clock, so changes to the wall clock do not
  // matter: a last call 2500000 earlier gives 2.5 seconds. A negative difference becomes 0.
  return std::max<int64_t>(0, g_get_monotonic_time() - *last) / 1e6;
}

ExtensionBackgroundHost* ExtensionEngine::background(const std::string& id) const {
  auto it = backgrounds_.find(id);
  return it == backgrounds_.end() ? nullptr : it->second.get();
}

std::vector<WebKitWebView*> ExtensionEngine::pages() const {
  std::vector<WebKitWebView*> views;
  for (const auto& [view, manager] : pages_) views.push_back(view);
  return views;
}

void ExtensionEngine::setNativeMessaging(ExtensionNativeMessaging* native) {
  bridge_->messaging().setNative(native);
  bridge_->runtime().setNative(native);
}

void ExtensionEngine::addObserver(ExtensionHostObserver* observer) {
  // The list does not own its observers and holds each one once, so a single removeObserver() is
  // enough. An observer has to be removed before it is destroyed.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void ExtensionEngine::removeObserver(ExtensionHostObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void ExtensionEngine::contextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) {
  // Background views are not in pages_, so their menus get no extension items.
  if (pages_.count(view)) ExtensionPageMenu::add(apis_->menus(), contexts_,
                           options_.bridgeDelegate ? options_.bridgeDelegate : static_cast<ExtensionBridgeDelegate*>(tabs_.get()),
                           view, menu, hit);
}

void ExtensionEngine::attach(WebKitWebView* view) {
  if (pages_.count(view)) return;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // The manager is remembered with its view, so detach() undoes the work on the same manager. A
  // second attach() of a view changes nothing.
  pages_[view] = manager;
  scripts_.attach(manager);
  bridge_->attach(view);
  for (auto* observer : std::vector(observers_)) observer->pageAttached(view);
}

void ExtensionEngine::detach(WebKitWebView* view) {
  auto it = pages_.find(view);
  if (it == pages_.end()) return;
  // Observers are called while the view is still attached to the bridge and listed in pages().
  for (auto* observer : std::vector(observers_)) observer->pageDetached(view);
  bridge_->detach(view);
  scripts_.detach(it->second);
  pages_.erase(it);
}

std::optional<ExtensionFiles::Answer> ExtensionEngine::answer(const std::string& id, std::string_view urlPath,
                                                              std::string_view requesterUrl) {
  auto context = contexts_.context(id);
  auto files = files_.find(id);
  if (!context || files == files_.end()) return std::nullopt;
  const std::string requester(requesterUrl);
  // A request without a requester URL counts as the extension's own. Other requesters skip the
  // generated pages and are answered from the extension's files, which receive the requester URL
  // too.
  const bool own = requester.empty() || context->owns(requester);
  // The engine's own pages for the background are the extension's alone.
  if (own)
    if (auto generated = ExtensionBackgroundHost::generated(context->extension(), urlPath)) return generated;
  return files->second->answer(urlPath, requesterUrl);
}

}  // namespace tolva
