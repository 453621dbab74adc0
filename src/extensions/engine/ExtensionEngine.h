#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"
#include "extensions/engine/ContentScriptInjector.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionScheme.h"
#include "pages/ExtensionController.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tolva {

class ExtensionApis;
class ExtensionBackgroundHost;
class ExtensionBridge;
class ExtensionBridgeDelegate;
class ExtensionEventGate;
class ExtensionHostObserver;
class ExtensionNetwork;
class ExtensionTabRegistry;
class ExtensionNativeMessaging;

// The extension engine of the running browser: the loaded extensions (one context each), their files
// through the extension scheme, their backgrounds and their content scripts in every attached page.
// Unloading an extension leaves nothing of it running: its background view goes, and its scripts and
// style sheets leave every page's content manager (documents already running keep what they ran until
// they reload). Every view it knows (pages, backgrounds) is attached to its API bridge, which carries
// the namespaces of ExtensionApis; runtime.onInstalled / onStartup are sent on load.
class ExtensionEngine : public ExtensionController, private ExtensionScheme::Source {
 public:
  struct Options {
    // Where background views keep their data; nullptr for the web context's default session.
    WebKitNetworkSession* session = nullptr;
    // The interface language the manifests' messages are read in ("en", "ru").
    std::string language = "en";
    // Folders web processes may read (the extensions' folders); given only before the first web view.
    std::vector<std::filesystem::path> sandboxFolders;
    // Where each extension's database (storage, alarms, grants, last version) lives; empty for the default.
    std::filesystem::path storageFolder;
    // Test runs allow the short alarm delays of unpacked extensions.
    bool testRun = false;
    // Answers sender.tab for the API; nullptr: the engine's tab registry answers.
    ExtensionBridgeDelegate* bridgeDelegate = nullptr;
    std::function<std::vector<std::string>()> acceptLanguages;
  };

  // Registers the extension scheme: make the engine before the first web view.
  ExtensionEngine(ExtensionContextsDelegate& delegate, Clock& clock, Options options);
  ~ExtensionEngine() override;
  ExtensionEngine(const ExtensionEngine&) = delete;
  ExtensionEngine& operator=(const ExtensionEngine&) = delete;

  // Reads the folder and loads the extension (id: an unpacked extension's id when the manifest has no
  // key). Returns the context, or the reasons it could not be loaded. The manifest's warnings are listed
  // on the context as errors.
  Result<std::shared_ptr<ExtensionContext>> load(const std::filesystem::path& folder, const std::string& id);
  // False when no extension of that id is loaded.
  bool unload(const std::string& id);
  // Starts the extension's background again (after it failed).
  void restartBackground(const std::string& id);
  // Has the running extension's background load: at once when it runs, by loading its page again when it
  // failed. done is called once, with none when it runs or with why it did not; never when the background
  // goes meanwhile (an unload, a restart).
  void loadBackground(const std::string& id, std::function<void(std::optional<std::string> error)> done);

  // Loads the extension again from its folder (runtime.reload); false when it is not loaded or fails.
  bool reload(const std::string& id);
  // The extension was removed for good: unloaded, and its stored data goes.
  void remove(const std::string& id);

  ExtensionContexts& contexts() { return contexts_; }
  ExtensionBridge& bridge() { return *bridge_; }
  ExtensionApis& apis() { return *apis_; }
  // cookies, declarativeNetRequest, webRequest and webNavigation.
  ExtensionNetwork& network() { return *network_; }
  // The tabs and windows the browser reports (it calls the registry as its ExtensionTabsObserver).
  ExtensionTabRegistry& tabs() { return *tabs_; }
  // The extension's background view; nullptr when it has none or is not loaded.
  WebKitWebView* backgroundView(const std::string& id) const;
  ExtensionBackgroundHost* background(const std::string& id) const;
  // Seconds since the extension's background last called the browser; none when it has no background view
  // or its background never called.
  std::optional<double> backgroundQuietFor(const std::string& id) const;
  // The pages attached now.
  std::vector<WebKitWebView*> pages() const;

  // Who serves runtime.sendNativeMessage / connectNative; nullptr refuses them.
  void setNativeMessaging(ExtensionNativeMessaging* native);

  void addObserver(ExtensionHostObserver* observer);
  void removeObserver(ExtensionHostObserver* observer);

  // ExtensionController
  void attach(WebKitWebView* view) override;
  void detach(WebKitWebView* view) override;
  void contextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit) override;

 private:
  std::optional<ExtensionFiles::Answer> answer(const std::string& id, std::string_view urlPath,
                                               std::string_view requesterUrl) override;
  void startBackground(ExtensionContext& context);
  void stopBackground(const std::string& id);
  // Loads a failed background again; what is sent to it meanwhile waits for it.
  void wakeBackground(const std::string& id, ExtensionBackgroundHost& host);
  void waitForBackground(const std::string& id, const void* from, std::function<void()> go,
                         std::function<void()> dropped);
  void announceStart(ExtensionContext& context);
  void rebuildScripts(const std::string& id);

  Options options_;
  ExtensionContexts contexts_;
  ContentScriptInjector scripts_;
  std::map<std::string, std::unique_ptr<ExtensionBackgroundHost>> backgrounds_;
  std::set<std::string> wokenInVain_;  // woken by a message since they last ran
  std::map<std::string, std::unique_ptr<ExtensionFiles>> files_;
  std::map<std::string, sigc::connection> permissionWatch_;
  std::map<WebKitWebView*, WebKitUserContentManager*> pages_;
  std::vector<ExtensionHostObserver*> observers_;
  std::unique_ptr<ExtensionTabRegistry> tabs_;
  std::unique_ptr<ExtensionBridge> bridge_;
  std::unique_ptr<ExtensionEventGate> events_;
  std::unique_ptr<ExtensionApis> apis_;
  std::unique_ptr<ExtensionNetwork> network_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolva
