#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"
#include "extensions/engine/ExtensionDelivery.h"
#include "extensions/engine/ExtensionMessaging.h"
#include "extensions/engine/ExtensionRuntime.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace tolva {

class ExtensionBridgeDelegate;
class ExtensionContext;
class ExtensionContexts;

// The browser's half of the extension API. Views are attached to it; the web-process module reports each
// call with what it saw of the sender (frame id, address, main frame, world) and the bridge builds the
// ExtensionSender from that alone, drops what it cannot attribute to a loaded extension, and routes the
// call to the namespace that answers it. Events, messages and port traffic go the other way, to the
// frames and worlds of one extension.
class ExtensionBridge : public ExtensionEvents, private ExtensionDelivery {
 public:
  explicit ExtensionBridge(ExtensionContexts& contexts, ExtensionBridgeDelegate* delegate = nullptr);
  ~ExtensionBridge() override;
  ExtensionBridge(const ExtensionBridge&) = delete;
  ExtensionBridge& operator=(const ExtensionBridge&) = delete;

  // A namespace of the API: `bridge.add(storage);` is all it takes on this side (its page side is one
  // entry in the API script's table).
  void add(ExtensionApi& api);
  // More of what the pages of an extension get at start, e.g. {"i18n": {"messages", "uiLanguage"}}.
  void addPageData(std::function<void(const ExtensionContext&, nlohmann::json& data)> fill);

  // More of what the web processes get for each extension, beside its manifest and its pages' data (the
  // pages never see it), e.g. {"requests": {...}} for the request rules.
  void addProcessData(std::function<void(const ExtensionContext&, nlohmann::json& entry)> fill);

  void attach(WebKitWebView* view);
  void detach(WebKitWebView* view);
  // Tells every web process which extensions are loaded (done by itself on load and unload).
  void publish();

  // ExtensionEvents: to every page and content script of the extension, in every attached view.
  void dispatch(const std::string& extensionId, const std::string& event, const nlohmann::json& args) override;

  // The sender a call came from, from what the web process reported; none when it cannot be told: a world
  // that is no extension's, or a page world whose frame is not an extension page.
  static std::optional<ExtensionSender> attribute(uint64_t pageId, const std::string& frameId,
                                                  const std::string& url, bool mainFrame, const std::string& world);
  // What content scripts may call: parts of runtime, storage and i18n; never native messaging or any
  // privileged namespace.
  static bool openToContentScripts(const std::string& space, const std::string& method);
  // The MessageSender listeners get; `view` is the sender's view, for its tab.
  nlohmann::json describe(const ExtensionSender& sender, const void* view) const;

  // Routes a call whose sender is established; `from` is where it came from (view, frame, world, document).
  void route(const ExtensionCall& call, const ExtensionEndpoint& from, ExtensionReply reply);

  // Holds a message or a port for the extension's background until it can hear it: `go` runs now or once
  // it has loaded, `dropped` when the extension goes first. `from` is the sender's view. Without one,
  // messages go out at once.
  using BackgroundWait = std::function<void(const std::string& extensionId, const void* from,
                                            std::function<void()> go, std::function<void()> dropped)>;
  void setBackgroundWait(BackgroundWait wait) { backgroundWait_ = std::move(wait); }

  ExtensionRuntime& runtime() { return runtime_; }
  ExtensionMessaging& messaging() { return messaging_; }

  // When the view last called, in µs of the system's monotonic clock (when its web process sent the call,
  // else when it came); none when it never did. A view whose calls keep coming is busy, not hung, however
  // late it answers.
  std::optional<int64_t> lastCallFrom(const void* view) const;

 private:
  std::vector<const void*> views() const override;
  std::vector<const void*> pageViews(const std::string& extensionId) const override;
  void deliver(const void* view, const std::string& extensionId, const nlohmann::json& target,
               const nlohmann::json& payload, std::function<void(const nlohmann::json&)> done) override;
  void received(WebKitWebView* view, WebKitUserMessage* message);
  void gone(WebKitWebView* view, WebKitUserMessage* message);
  void born(WebKitWebView* view, WebKitUserMessage* message);
  void routeRuntime(const ExtensionCall& call, const ExtensionEndpoint& from, ExtensionReply& reply);
  // tabs.sendMessage and tabs.connect: to the content scripts of one tab.
  void routeToTab(const ExtensionCall& call, const ExtensionEndpoint& from, ExtensionReply& reply);
  void checkEnds(WebKitWebView* view);
  static void viewFinalized(void* bridge, struct _GObject* view);

  ExtensionContexts& contexts_;
  ExtensionBridgeDelegate* delegate_;
  ExtensionRuntime runtime_;
  ExtensionMessaging messaging_;
  BackgroundWait backgroundWait_;
  std::vector<ExtensionApi*> apis_;
  std::vector<std::function<void(const ExtensionContext&, nlohmann::json&)>> pageData_;
  std::vector<std::function<void(const ExtensionContext&, nlohmann::json&)>> processData_;
  std::map<WebKitWebView*, unsigned long> views_;  // view -> its signal handler
  std::map<const void*, int64_t> lastCall_;         // view -> when it last called
  // The extension pages each view's web process reported: document -> extension id. One that went
  // without a word (its process ended or was swapped) only costs a delivery nobody hears.
  std::map<const void*, std::map<std::string, std::string>> pages_;
  std::set<const void*> webContexts_;              // where the extensions table has been published
  std::map<std::string, std::pair<const void*, std::string>> manifestTexts_;  // id -> (its extension, manifest text)
  std::map<std::string, size_t> published_;        // id -> hash of the entry the processes last heard
  std::vector<sigc::connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
