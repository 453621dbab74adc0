#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"
#include "core/Timer.h"
#include "extensions/engine/ExtensionHostObserver.h"

namespace tolva {

class Clock;
class Page;

// chrome.offscreen: at most one hidden page per extension, one of the extension's own pages that is never
// shown, which its worker talks to by extension messaging. createDocument answers once the page has
// loaded, or after about five seconds of waiting (it never says which); the page lives until
// closeDocument or until the extension stops running (disabled, removed, reloaded or restarted).
class OffscreenCalls : public BrowserCallGroup, public ExtensionHostObserver {
 public:
  // Makes the hidden page and starts loading the address in it; nullptr when the extension's pages
  // cannot be made (it does not run).
  using MakePage = std::function<std::shared_ptr<Page>(const std::string& url)>;

  static constexpr const char* onlyOne = "Only a single offscreen document may be created.";
  static constexpr const char* noPage = "No page for the offscreen document";
  static constexpr const char* noReason = "An offscreen document needs at least one reason";
  static constexpr const char* noJustification = "An offscreen document needs a justification";
  static constexpr int passes = 250;         // looks at the loading page
  static constexpr double passPause = 0.02;  // seconds between two looks

  OffscreenCalls(Clock& clock, MakePage make);
  ~OffscreenCalls() override;
  OffscreenCalls(const OffscreenCalls&) = delete;
  OffscreenCalls& operator=(const OffscreenCalls&) = delete;

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The extension's hidden page; nullptr while it has none.
  const Page* page(const std::string& extensionId) const;

  // ExtensionHostObserver: the page ends with the extension.
  void extensionUnloading(ExtensionContext& context) override;

 private:
  void create(const BrowserCall& call, ExtensionReply reply);
  // One look at the page: answers once it is loaded with an address, or when no look is left.
  void look(std::shared_ptr<Page> page, int left, ExtensionReply reply);

  Clock& clock_;
  MakePage make_;
  std::map<std::string, std::shared_ptr<Page>> pages_;
  std::map<unsigned, Timer> waits_;
  unsigned nextWait_ = 0;
};

}  // namespace tolva
