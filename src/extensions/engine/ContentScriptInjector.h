#pragma once
#include <map>
#include <string>
#include <vector>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitUserStyleSheet WebKitUserStyleSheet;

namespace tolva {

class ExtensionContext;
struct ContentScript;

// Puts the loaded extensions' content scripts into the content managers of attached pages: each js file a
// user script in the extension's own world "ext-<id>" (or the page's, for world MAIN), each css file a
// style sheet, limited to the pages and frames the manifest names. A manager attached later gets every
// loaded extension's scripts; an unloaded extension's scripts leave every manager. Scripts reach documents
// loaded after they were added.
class ContentScriptInjector {
 public:
  ContentScriptInjector() = default;
  ~ContentScriptInjector();
  ContentScriptInjector(const ContentScriptInjector&) = delete;
  ContentScriptInjector& operator=(const ContentScriptInjector&) = delete;

  static std::string worldName(const std::string& extensionId) { return "ext-" + extensionId; }

  // A page's manager; counted, since the pages of one tab share theirs.
  void attach(WebKitUserContentManager* manager);
  void detach(WebKitUserContentManager* manager);

  // Builds the extension's scripts, its manifest's and those it registered while running (a file that
  // cannot be read is reported on the context), and adds them to every attached manager in place of any
  // it had.
  void add(ExtensionContext& context, const std::vector<ContentScript>& registered);
  void add(ExtensionContext& context);
  void remove(const std::string& extensionId);

  // The WebKit URL patterns for a manifest pattern: the same grammar, without a port, and "<all_urls>"
  // spelt out. Exposed for tests.
  static std::vector<std::string> webkitPatterns(const std::string& matchPattern);

 private:
  struct Built {
    std::vector<WebKitUserScript*> scripts;
    std::vector<WebKitUserStyleSheet*> sheets;
  };
  void install(WebKitUserContentManager* manager, const Built& built);
  void uninstall(WebKitUserContentManager* manager, const Built& built);

  std::map<WebKitUserContentManager*, int> managers_;  // held, with how many pages use each
  std::map<std::string, Built> built_;                 // by extension id, in load order
};

}  // namespace tolva
