/*
 * Picks a live page whose web process a new page can join. sibling() turns the live views into
 * plain records, and partner() chooses among those without touching a view. The first match in the
 * list wins, not the process with the fewest pages.
 */
#include "pages/ProcessSharing.h"

#include <algorithm>
#include <map>

#include "core/UrlBits.h"
#include "pages/PageSetup.h"
#include "pages/PageView.h"

namespace tolva {

std::string ProcessSharing::siteOf(const std::string& url, const SuffixTest& isSuffix) {
  const auto scheme = UrlBits::scheme(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return "";
  const std::string host = UrlBits::host(url);
  if (host.empty()) return "";
  const std::string site = siteKey(host, isSuffix);
  // The scheme stays in the key, so http and https pages of one host never match.
  return site.empty() ? "" : *scheme + "://" + site;
}

std::optional<std::size_t> ProcessSharing::partner(const Page& wanted, const std::vector<Page>& live,
                                                   std::size_t most) {
  if (!wanted.shareable || wanted.site.empty() || most == 0) return std::nullopt;
  // Counts before any filtering, so pages of other sites or unshareable ones also fill their
  // process.
  std::map<ProcessMemory::Identity, std::size_t> held;
  for (const auto& page : live)
    if (page.process && !page.gone) ++held[*page.process];
  for (std::size_t i = 0; i < live.size(); ++i) {
    const Page& page = live[i];
    if (!page.shareable || page.gone || !page.process) continue;
    if (page.site != wanted.site || page.session != wanted.session || page.isPrivate != wanted.isPrivate) continue;
    // With a limit of 6, a process holding 5 pages takes one more and one holding 6 is passed
    // over.
    if (held[*page.process] >= most) continue;
    return i;
  }
  return std::nullopt;
}

PageView* ProcessSharing::sibling(const PageSetup& setup, bool shareable, const std::string& url) {
  Page wanted{siteOf(url), setup.session(), setup.isPrivate(), shareable, std::nullopt, false};
  if (wanted.site.empty() || !shareable) return nullptr;
  std::vector<PageView*> views;
  std::vector<Page> live;
  for (PageView* view : PageView::livePages()) {
    const auto& theirs = view->configuration();
    if (!theirs) continue;
    // Both lists grow together, so the index partner() returns fits either.
    views.push_back(view);
    live.push_back(Page{siteOf(view->committedURL()), theirs->session(), theirs->isPrivate(), view->shareable(),
                        view->process(), view->processGone()});
  }
  auto found = partner(wanted, live);
  return found ? views[*found] : nullptr;
}

}  // namespace tolva
