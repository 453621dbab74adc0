#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitSettings WebKitSettings;
typedef struct _WebKitWebsitePolicies WebKitWebsitePolicies;

namespace tolva {

class ExtensionController;
struct PageConfiguration;

// The engine objects every page of one tab is built on: the space's network session (its website data),
// the tab's own content manager (scripts and content rules), the settings and the extension controller.
// Made once per tab configuration, kept in its `native` slot; outlives the tab's pages.
class PageSetup {
 public:
  // The script world of the program's page scripts and their reports.
  static constexpr const char* world = "Tolva";

  // `isPrivate`: a private tab (ephemeral session; extensions only with "extensions.private" on).
  // `space`: a space identifier, empty for the current space. `store`: a session to use instead.
  // `extensions`: the engine its pages attach to, none for pages without extensions.
  static std::shared_ptr<PageSetup> make(bool isPrivate, const std::optional<std::string>& space = {},
                                         WebKitNetworkSession* store = nullptr,
                                         ExtensionController* extensions = nullptr);
  // The setup of a tab's configuration, made on first use; the store's session is made once per store.
  static std::shared_ptr<PageSetup> of(PageConfiguration& configuration, ExtensionController* extensions = nullptr);
  ~PageSetup();
  PageSetup(const PageSetup&) = delete;
  PageSetup& operator=(const PageSetup&) = delete;

  bool isPrivate() const { return shy_; }
  WebKitNetworkSession* session() const { return session_; }
  WebKitUserContentManager* contentManager() const { return manager_; }
  WebKitSettings* settings() const { return settings_; }
  WebKitWebsitePolicies* policies() const { return policies_; }
  ExtensionController* extensions() const { return extensions_; }

  // The session of a space (empty: the current one) from the spaces' stores.
  static WebKitNetworkSession* dataStore(const std::optional<std::string>& space);

  // Loads our web-process module into every web process; must run before the first web view exists.
  // Returns whether the module is in place (reports from page scripts depend on it).
  static bool prepareProcess();
  static bool bridged();

 private:
  PageSetup() = default;
  bool shy_ = false;
  WebKitNetworkSession* session_ = nullptr;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitSettings* settings_ = nullptr;
  WebKitWebsitePolicies* policies_ = nullptr;
  ExtensionController* extensions_ = nullptr;
};

}  // namespace tolva
