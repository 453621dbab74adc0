#pragma once
#include <memory>
#include <string>

namespace tolva {

struct PageConfiguration;

// Which addresses are extensions' pages, asked before the browser opens a tab: an extension's page needs
// its extension's configuration from the start. Without one every address is a web address.
class ExtensionPageLookup {
 public:
  virtual ~ExtensionPageLookup() = default;
  // The address a tab opens for a URL: "webkit-extension" URLs as "chrome-extension" ones; others unchanged.
  virtual std::string tabAddress(const std::string& url) const = 0;
  // The configuration of the extension that owns a URL; null for web addresses.
  virtual std::shared_ptr<PageConfiguration> configurationFor(const std::string& url) = 0;
};

}  // namespace tolva
