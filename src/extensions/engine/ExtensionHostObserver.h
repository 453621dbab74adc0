#pragma once
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

class ExtensionContext;

// What the engine tells whoever connects views to the extension API (the bridge): which views exist and
// whose they are. Every call comes on the main thread; a view is valid until its gone call returns.
class ExtensionHostObserver {
 public:
  virtual ~ExtensionHostObserver() = default;
  // A background view was made for the extension and starts loading its page.
  virtual void backgroundStarted(ExtensionContext& context, WebKitWebView* view) {}
  // The background view goes (unload, restart); its scripts stop with it.
  virtual void backgroundGone(const std::string& extensionId, WebKitWebView* view) {}
  // A browser page was attached (its content scripts run in worlds "ext-<id>") or goes away.
  virtual void pageAttached(WebKitWebView* view) {}
  virtual void pageDetached(WebKitWebView* view) {}
  // An extension was loaded (its background is starting) or is about to be unloaded.
  virtual void extensionLoaded(ExtensionContext& context) {}
  virtual void extensionUnloading(ExtensionContext& context) {}
};

}  // namespace tolva
