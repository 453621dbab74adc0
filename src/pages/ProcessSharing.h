#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/SiteKey.h"
#include "platform/ProcessMemory.h"

namespace tolva {

class PageSetup;
class PageView;

// Which live page a new page may share its web process with. A web process costs tens of megabytes, so a
// tab of a site already open joins that page's process; separation stays where it protects something:
// only pages of one site (scheme and registrable domain) and one website data session share, never a
// private page with a normal one, never an extension's page, and a process holds a bounded number of
// pages, as its end (a crash, the memory limit) ends them all. A page that later leaves for another site
// is moved to a process of its own by the engine.
class ProcessSharing {
 public:
  // What the choice reads of a page.
  struct Page {
    std::string site;              // "" for an address that never shares
    const void* session = nullptr; // the website data session
    bool isPrivate = false;
    bool shareable = false;        // false for an extension's pages
    std::optional<ProcessMemory::Identity> process;  // none until the process told who it is
    bool gone = false;             // its process ended
  };

  static constexpr std::size_t pagesPerProcess = 6;

  // "scheme://site" for http and https addresses; "" for every other address (files, extension pages,
  // the program's own pages, blank), which keeps a process of its own.
  static std::string siteOf(const std::string& url, const SuffixTest& isSuffix = isPublicSuffix);

  // The index in `live` of the page whose process `wanted` may share; none when it must start its own.
  static std::optional<std::size_t> partner(const Page& wanted, const std::vector<Page>& live,
                                            std::size_t most = pagesPerProcess);

  // The live page a new page of `setup` for `url` may share a process with, among every page view alive.
  static PageView* sibling(const PageSetup& setup, bool shareable, const std::string& url);
};

}  // namespace tolva
