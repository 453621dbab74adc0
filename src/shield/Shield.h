#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "core/Lifetime.h"

typedef struct _GBytes GBytes;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;
typedef struct _WebKitUserContentFilterStore WebKitUserContentFilterStore;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tolva {

class Defaults;
class Preferences;

// The one compiled content-rule list every page shares, and the sites for which blocking is paused.
// Shield keeps track of each page's content manager it was handed, so a new list, the on/off switch and
// the per-site pause reach every page without the caller walking the tabs.
class Shield {
 public:
  struct Payload {
    // The list's bytes, mapped from its file rather than read: at most starts the list is already
    // compiled and only its digest is needed, and a read would leave megabytes of freed heap behind.
    std::shared_ptr<GBytes> json;
    std::string_view text() const;
    std::size_t ruleCount = 0;
    std::string source;  // where the list came from, as the blocker's own word: "bundled", "updated <date>"
    std::string digest;
    bool bundled = false;
  };

  // folder holds the downloaded "ublock.json"/"meta.json" and the compiled store; bundled is the list
  // that comes with the application (nullopt: none).
  Shield(Defaults& defaults, std::filesystem::path folder, std::optional<std::filesystem::path> bundled);
  ~Shield();
  Shield(const Shield&) = delete;
  Shield& operator=(const Shield&) = delete;

  // The program's blocker: the support folder's lists, the bundled list beside them.
  static std::unique_ptr<Shield> make();
  // The "Shield" folder in the support folder, created on each call.
  static std::filesystem::path folder();
  // A file shipped with the application under "Shield/", or nullopt.
  static std::optional<std::filesystem::path> resourceFile(const std::string& name);

  static std::size_t countRules(std::string_view list);
  static std::string digest(std::string_view list);
  // The identifier a list with this digest is compiled under in the store.
  static std::string identifier(const std::string& digest) { return idPrefix + digest.substr(0, 12); }
  // Lower-cased host without a leading "www."; empty when the URL has no host.
  static std::string hostKey(const std::string& url);

  std::optional<Payload> load() const { return read(folder_, bundled_); }
  std::optional<Payload> loadBundled() const { return readBundled(bundled_); }  // none without a readable bundled list
  // The same from these files; touches nothing of a Shield, so it may run on another thread.
  static std::optional<Payload> read(const std::filesystem::path& folder,
                                     const std::optional<std::filesystem::path>& bundled);
  static std::optional<Payload> readBundled(const std::optional<std::filesystem::path>& bundled);
  // Compiles a list file into the store folder under the identifier, elsewhere than in this process; false
  // when it cannot start (the list is then compiled here). done hears once: nullopt, or why it failed.
  using Compiler = std::function<bool(const std::filesystem::path& store, const std::string& id,
                                      const std::filesystem::path& list,
                                      std::function<void(std::optional<std::string> error)> done)>;
  void compileWith(Compiler compiler) { compiler_ = std::move(compiler); }

  // Loads the list and has it compiled (or taken from the store when this very list was compiled
  // before); the outcome arrives later through `compiled` or `trouble`.
  void reload();
  // While held, a list that must be compiled waits (the one compiled before is still taken from the store):
  // a first start's page loads with the processor to itself. Releasing starts the compile that waited.
  void holdCompiles();
  void releaseCompiles();

  // A page's content manager: Shield adds the list to it now or when one compiles, and keeps it up to
  // date until the manager goes away.
  void install(WebKitUserContentManager* manager);
  // Before each main-frame navigation of a page: withholds the list when the site is paused.
  void navigate(WebKitUserContentManager* manager, const std::string& url);
  void forget(WebKitUserContentManager* manager);

  bool enabled() const { return enabled_; }
  // Blocking on or off in every page Shield knows, at once.
  void setEnabled(bool on);
  // Takes the blocking switch from the settings now and on every change (every page follows at once).
  void follow(Preferences& preferences);
  // The toast after the switch, translated.
  static std::string switchNotice(bool on);

  const std::set<std::string>& paused() const { return paused_; }
  bool isPaused(const std::string& hostKey) const { return paused_.count(hostKey) > 0; }
  // Takes effect at the page's next navigation.
  void setPaused(const std::string& hostKey, bool pause);

  WebKitUserContentFilter* list() const { return list_; }
  const std::string& storeID() const { return storeID_; }
  const std::optional<std::string>& trouble() const { return trouble_; }
  std::size_t ruleCount() const { return ruleCount_; }
  const std::string& listSource() const { return listSource_; }
  bool holdsList(WebKitUserContentManager* manager) const;

  sigc::signal<void()> compiled;  // a new list is in `list` and in the pages
  sigc::signal<void()> changed;   // any published property changed

  static constexpr const char* pausedKey = "shield.paused";
  static constexpr const char* idPrefix = "tolva-shield-";

 private:
  struct PageState {
    bool siteAllowed = true;
    WebKitUserContentFilter* held = nullptr;
  };
  struct Attempt;

  WebKitUserContentFilterStore* store();
  void listRead(std::optional<Payload> payload, unsigned generation);
  void start(Payload payload, std::shared_ptr<Attempt> attempt);
  void compile(std::shared_ptr<Attempt> attempt);
  bool compileAside(const std::shared_ptr<Attempt>& attempt);
  void didCompile(std::shared_ptr<Attempt> attempt, WebKitUserContentFilter* filter, std::string error);
  void apply(WebKitUserContentManager* manager, PageState& page);
  void applyAll();
  void pruneStore();
  static void managerGone(void* self, struct _GObject* where);

  Defaults& defaults_;
  std::filesystem::path folder_;
  std::optional<std::filesystem::path> bundled_;
  WebKitUserContentFilterStore* store_ = nullptr;
  Compiler compiler_;
  Lifetime lifetime_;
  unsigned generation_ = 0;
  bool held_ = false;
  std::shared_ptr<Attempt> waiting_;

  std::string storeID_ = "tolva-shield-idle";
  WebKitUserContentFilter* list_ = nullptr;
  std::optional<std::string> trouble_;
  std::size_t ruleCount_ = 0;
  std::string listSource_ = "\u2014";
  bool enabled_ = true;
  std::set<std::string> paused_;
  std::map<WebKitUserContentManager*, PageState> pages_;
  sigc::connection switchWatch_;
};

}  // namespace tolva
