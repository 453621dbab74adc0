#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "extensions/engine/ExtensionHostObserver.h"

namespace tolva {

class Browser;
class ExtensionContext;
class Tab;

// chrome.sidePanel: an extension's side-panel page opens as a new selected tab, on sidePanel.open or, when
// the extension asked for it, on a press of its toolbar button that shows no popup. The page is the one
// its last setOptions named, else its manifest's "side_panel" "default_path". The paths and the
// press choice are kept per extension for the run; the panels it opened close when it stops running.
class SidePanelCalls : public BrowserCallGroup, public ExtensionHostObserver {
 public:
  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The page's path: the stored one, else the manifest's; none without either.
  std::optional<std::string> pagePath(const ExtensionContext& context) const;
  // The page's address under the extension's base address, slashes at both ends of the path dropped.
  static std::string pageUrl(const ExtensionContext& context, const std::string& path);
  // Opens the page in a new selected tab; false when there is no page to open.
  bool open(ExtensionContext& context, Browser& browser);
  // Whether a press of the extension's button opens its side panel (when it shows no popup).
  bool opensOnPress(const std::string& extensionId) const { return onPress_.count(extensionId) > 0; }

  // ExtensionHostObserver: an extension that stops running takes its panels with it.
  void extensionUnloading(ExtensionContext& context) override;

 private:
  std::map<std::string, std::string> paths_;
  std::set<std::string> onPress_;
  struct Opened {
    Browser* browser;
    std::weak_ptr<Tab> tab;
  };
  std::map<std::string, std::vector<Opened>> opened_;
};

}  // namespace tolva
