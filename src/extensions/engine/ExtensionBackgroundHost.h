#pragma once
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <string_view>

#include "extensions/engine/ExtensionFiles.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class Extension;
class ExtensionContext;

// Runs one extension's background: a web view that is never shown, in the extension's network session,
// with hidden-page timer throttling off so its timers keep their rate. A background page loads as it is;
// background scripts load in a page the engine writes; a Manifest V3 service worker runs in a page too,
// with a worker's global around it. Uncaught errors go to the context; a crash, a page that cannot load
// or a worker that throws while starting leaves the background failed, reported on the context.
class ExtensionBackgroundHost {
 public:
  enum class State { starting, running, failed };

  ExtensionBackgroundHost(ExtensionContext& context, WebKitNetworkSession* session);
  ~ExtensionBackgroundHost();
  ExtensionBackgroundHost(const ExtensionBackgroundHost&) = delete;
  ExtensionBackgroundHost& operator=(const ExtensionBackgroundHost&) = delete;

  // Loads the background (again, after a failure).
  void start();
  WebKitWebView* view() const { return view_; }
  State state() const { return state_; }
  sigc::signal<void(State)>& changed() { return changed_; }

  // The address the background runs at; empty when the extension has none.
  static std::string pageUrl(const ExtensionContext& context);
  // What the engine itself serves for the extension's background (the page around scripts or a worker,
  // the worker's global); nullopt for every other path.
  static std::optional<ExtensionFiles::Answer> generated(const Extension& extension, std::string_view urlPath);

  static constexpr const char* workerPagePath = "_generated_service_worker.html";
  static constexpr const char* workerGlobalPath = "_generated_worker_global.js";

 private:
  void setState(State state);
  void allowHosts();
  void report(const std::string& error);
  static void messageReceived(WebKitUserContentManager* manager, void* value, ExtensionBackgroundHost* self);
  static void processGone(WebKitWebView* view, int reason, ExtensionBackgroundHost* self);
  static int loadFailed(WebKitWebView* view, int event, const char* uri, void* error, ExtensionBackgroundHost* self);
  static void loadChanged(WebKitWebView* view, int event, ExtensionBackgroundHost* self);

  ExtensionContext& context_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  State state_ = State::starting;
  sigc::connection permissions_;
  sigc::signal<void(State)> changed_;
};

}  // namespace tolva
