#pragma once
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"
#include "extensions/engine/ExtensionHostObserver.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebResource WebKitWebResource;
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _GObject GObject;

namespace tolva {

class Clock;
class ExtensionContext;
class ExtensionContexts;
class ExtensionRequestRules;
class ExtensionTabIds;

// chrome.webRequest and chrome.webNavigation for the browser's pages. The web process reports each
// request of an attached page as it leaves (after the request rules acted on it) and each frame's
// document as it is made, reaches DOMContentLoaded and loads; the view tells how a request ended. The
// events go to the extensions with the permission, and webRequest's only for addresses they may access.
// Frames get small ids per page: the main frame 0, the others in the order they appear.
class ExtensionRequestEvents : public ExtensionApi, public ExtensionHostObserver {
 public:
  ExtensionRequestEvents(ExtensionContexts& contexts, ExtensionEvents& events, ExtensionRequestRules& rules, Clock& clock);
  ~ExtensionRequestEvents() override;

  // The tab ids of views; until it is given every event says tabId -1.
  void setTabIds(ExtensionTabIds* tabs) { tabs_ = tabs; }

  bool answers(const std::string& space) const override { return space == "webNavigation" || space == "webRequest"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // What the web processes need to report: {"pages": [page ids], "observe", "navigation"}.
  nlohmann::json forProcesses(const ExtensionContext& context) const;
  // The attached pages changed: the web processes need the list again.
  sigc::signal<void()>& changed() { return changed_; }

  // What a web process reported for a view (its message's name and JSON body); the tests' way in too.
  void reported(WebKitWebView* view, const std::string& name, const nlohmann::json& body);

  void pageAttached(WebKitWebView* view) override;
  void pageDetached(WebKitWebView* view) override;

 private:
  struct Frame {
    int id = 0;
    int parentId = -1;
    std::string url;
  };
  struct Page {
    std::vector<unsigned long> handlers;
    std::string lastUri;
    std::map<std::string, Frame> frames;  // by the web process's frame id
    int nextFrameId = 1;
    std::string announcedMain;            // the address onBeforeNavigate was sent for
    std::map<std::string, std::vector<nlohmann::json>> sent;  // url -> details of requests sent, oldest first
  };
  void request(WebKitWebView* view, Page& page, const nlohmann::json& body);
  void navigation(WebKitWebView* view, Page& page, const nlohmann::json& body);
  void resourceStarted(WebKitWebView* view, WebKitWebResource* resource);
  void resourceEnded(WebKitWebView* view, WebKitWebResource* resource, const std::string& firstUrl, const char* error);
  void uriChanged(WebKitWebView* view);
  void loadFailed(WebKitWebView* view, const std::string& url, const std::string& error);
  // To every extension with the permission (and access to the address, when asked); `only` limits it to
  // one extension (requests of an extension's own pages are its alone).
  void send(const char* permission, const std::string& event, const nlohmann::json& details,
            const std::string& url, bool needsHostAccess, const std::string& only = {});
  int tabIdOf(WebKitWebView* view) const;
  WebKitWebView* viewOfTab(int tabId) const;
  double now() const;
  static void viewFinalized(void* self, GObject* view);

  ExtensionContexts& contexts_;
  ExtensionEvents& events_;
  ExtensionRequestRules& rules_;
  Clock& clock_;
  ExtensionTabIds* tabs_ = nullptr;
  std::map<WebKitWebView*, Page> pages_;
  unsigned long nextRequestId_ = 1;
  sigc::signal<void()> changed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
