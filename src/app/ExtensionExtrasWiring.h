#pragma once
#include <memory>

namespace tolva {

class ExtensionTabsWiring;
class ExtensionWiring;
class IdleCalls;
class IdleMonitor;
class NamespaceCalls;
class PowerCalls;
class PowerKeeper;
class SearchCalls;
class SystemInfoCalls;
class TabPositionCalls;
class TolvaApp;
class Wiring;

// The extension calls answered from the tabs, the search engine and the machine: tabs by position,
// search.query, idle, power and system information, on the session's idle monitor and inhibitors and
// the display's monitors. Made once the tabs are shown to extensions and tab sleeping runs; it goes
// before either, and takes its groups out of the dispatcher as it goes.
class ExtensionExtrasWiring {
 public:
  ExtensionExtrasWiring(TolvaApp& app, ExtensionWiring& extensions, ExtensionTabsWiring& tabs, Wiring& wiring);
  ~ExtensionExtrasWiring();
  ExtensionExtrasWiring(const ExtensionExtrasWiring&) = delete;
  ExtensionExtrasWiring& operator=(const ExtensionExtrasWiring&) = delete;

 private:
  ExtensionWiring& extensions_;
  std::unique_ptr<IdleMonitor> idle_;
  std::unique_ptr<PowerKeeper> power_;
  std::unique_ptr<TabPositionCalls> tabCalls_;
  std::unique_ptr<SearchCalls> searchCalls_;
  std::unique_ptr<IdleCalls> idleCalls_;
  std::unique_ptr<PowerCalls> powerCalls_;
  std::unique_ptr<NamespaceCalls> tabExtras_;
  std::unique_ptr<SystemInfoCalls> systemCalls_;
};

}  // namespace tolva
