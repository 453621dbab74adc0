/*
 * Gathers the engine objects that a tab's pages share and holds a reference to each until the
 * setup is destroyed. For a tab configuration, of() settles which network session to use, calls
 * make() and stores the result for the next call. make() runs prepareProcess() first, because
 * WebKit must know the module's folder before a web process starts.
 */
#include "pages/PageSetup.h"
#include "pages/FrameRate.h"
#include "TolvaPaths.h"

#include <webkit/webkit.h>

#include <filesystem>
#include <map>

#include "core/Defaults.h"
#include "core/Space.h"
#include "core/Storage.h"
#include "pages/PageConfiguration.h"
#include "pages/SpaceStores.h"
#include "pages/WebContext.h"
#include "pages/WebProcessGraphics.h"

#include "core/ProgramFiles.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

fs::path moduleFolder() {
  if (const char* dir = std::getenv("TOLVA_WEBPROCESS_DIR")) return dir;
  return ProgramFiles::webProcessModules();
}

void initializeExtensions(WebKitWebContext* context, gpointer) {
  webkit_web_context_set_web_process_extensions_directory(context, moduleFolder().c_str());
}

}  // namespace

// Looks at the disk on each call. The error_code form keeps a failed check from throwing; it
// counts as not there.
bool PageSetup::bridged() {
  std::error_code ec;
  return fs::exists(moduleFolder() / "libtolvawebprocess.so", ec);
}

bool PageSetup::prepareProcess() {
  // Runs once per process, so the signal is connected a single time. A negative result is kept as
  // well: a module installed later is not picked up until a restart.
  static const bool ready = [] {
    if (!bridged()) return false;
    WebKitWebContext* context = WebContext::shared();
    // With the sandbox on, the module's folder must be readable before the first web process starts.
    webkit_web_context_add_path_to_sandbox(context, moduleFolder().c_str(), TRUE);
    g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(initializeExtensions), nullptr);
    return true;
  }();
  return ready;
}

WebKitNetworkSession* PageSetup::dataStore(const std::optional<std::string>& space) {
  // A configuration made "for the current space" takes the space current when its first page is built.
  return SpaceStores::shared().session(space.value_or(Space::currentID));
}

// A given store wins over both other arguments; without one, a private tab gets a new ephemeral
// session and other tabs the session of the space. The setup is made even when the web-process
// module is absent.
std::shared_ptr<PageSetup> PageSetup::make(bool isPrivate, const std::optional<std::string>& space,
                                           WebKitNetworkSession* store, ExtensionController* extensions) {
  prepareProcess();
  std::shared_ptr<PageSetup> config(new PageSetup());
  config->shy_ = isPrivate;
  if (store) {
    // A borrowed session needs a reference of its own, while the ephemeral one below already comes
    // with one. Either way the destructor has exactly one to release.
    config->session_ = WEBKIT_NETWORK_SESSION(g_object_ref(store));
  } else if (isPrivate) {
    config->session_ = webkit_network_session_new_ephemeral();
  } else {
    config->session_ = WEBKIT_NETWORK_SESSION(g_object_ref(dataStore(space)));
  }
  if (!isPrivate || Storage::defaults().boolValue("extensions.private")) config->extensions_ = extensions;

  config->manager_ = webkit_user_content_manager_new();
  config->settings_ = webkit_settings_new();
  webkit_settings_set_enable_fullscreen(config->settings_, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(config->settings_, FALSE);
  webkit_settings_set_enable_developer_extras(config->settings_, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(config->settings_, FALSE);
  FrameRate::prepare(config->settings_);
  WebProcessGraphics::prepareSettings(config->settings_);
  // Sound waits for the user; silent media may play.
  config->policies_ = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
                                                                nullptr);
  return config;
}

std::shared_ptr<PageSetup> PageSetup::of(PageConfiguration& configuration, ExtensionController* extensions) {
  // The slot is untyped and the cast unchecked, so nothing but a PageSetup may be put there.
  if (configuration.native) return std::static_pointer_cast<PageSetup>(configuration.native);
  WebKitNetworkSession* session = nullptr;
  if (auto& store = configuration.store) {
    if (!store->native) {
      WebKitNetworkSession* made = store->persistent ? WEBKIT_NETWORK_SESSION(g_object_ref(dataStore(store->space)))
                                                     : webkit_network_session_new_ephemeral();
      // The store keeps this reference and make() takes another, so configurations sharing a store
      // share one session, which lasts as long as any of them needs it.
      store->native = std::shared_ptr<void>(made, [](void* object) { g_object_unref(object); });
    }
    session = static_cast<WebKitNetworkSession*>(store->native.get());
  }
  auto setup = make(configuration.isPrivate, std::nullopt, session, extensions);
  configuration.native = setup;
  return setup;
}

// The extension controller is borrowed and therefore not released.
PageSetup::~PageSetup() {
  if (policies_) g_object_unref(policies_);
  if (settings_) g_object_unref(settings_);
  if (manager_) g_object_unref(manager_);
  if (session_) g_object_unref(session_);
}

}  // namespace tolva
