/*
 * Covers the two pure functions that decide whether a new page may run in the process of one
 * already open. siteOf() reduces an address to the key that pages are matched by, and partner()
 * searches the live pages for one with that key and returns its index. No engine or process is
 * involved: pages are plain values and processes are made-up identities.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/ProcessSharing.h"

using tolva::ProcessMemory;
using tolva::ProcessSharing;

// An address shares by its scheme and registrable domain; what is not a web page never shares.
TEST(ProcessSharing, ASiteIsTheSchemeAndTheRegistrableDomain) {
  struct Row {
    std::string url, site;
  };
  // The port is dropped, the host is lower-cased and the scheme is kept, so http and https differ.
  // co.uk and github.io are public suffixes: www and mail.example.co.uk fall together, while one
  // and two.github.io stay apart. An empty site means that the address never shares.
  const std::vector<Row> rows{
      {"https://www.example.co.uk/a", "https://example.co.uk"},
      {"https://mail.example.co.uk:8443/b?c", "https://example.co.uk"},
      {"http://example.co.uk/", "http://example.co.uk"},
      {"https://one.github.io/", "https://one.github.io"},
      {"https://two.github.io/", "https://two.github.io"},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1"},
      {"http://LOCALHOST:9/x", "http://localhost"},
      {"file:///home/me/page.html", ""},
      {"chrome-extension://abcdefghijklmnop/popup.html", ""},
      {"tolva://settings", ""},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(ProcessSharing::siteOf(row.url), row.site) << row.url;
}

namespace sharing {

// Two website data sessions, told apart by address.
const int homeSession = 0, otherSession = 0;
const void* const home = &homeSession;
const void* const elsewhere = &otherSession;

// Defaults to a live, shareable, normal page in the home session, so each case below spells out
// only what differs.
ProcessSharing::Page page(const std::string& site, long pid, const void* session = home, bool isPrivate = false) {
  return ProcessSharing::Page{site, session, isPrivate, true, ProcessMemory::Identity{"pid:[1]", pid}, false};
}

}  // namespace sharing

// A new page joins a live page of its own site, session and kind whose process is known, alive and not full.
TEST(ProcessSharing, ANewPageJoinsOnlyAProcessItMayShare) {
  using sharing::page;
  const std::string site = "https://example.com";
  // This and the next three pages would each match but for one property, so a refusal can be
  // pinned on that property.
  auto gone = page(site, 7);
  gone.gone = true;
  auto unknown = page(site, 7);
  unknown.process.reset();
  auto extension = page(site, 7);
  extension.shareable = false;
  auto privatePage = page(site, 7, sharing::home, true);
  // partner is a position in live, or empty when the new page needs a process of its own.
  struct Case {
    const char* what;
    ProcessSharing::Page wanted;
    std::vector<ProcessSharing::Page> live;
    std::optional<std::size_t> partner;
  };
  const std::vector<Case> cases{
      {"a page of the same site", page(site, 0), {page("https://other.org", 3), page(site, 4)}, 1},
      {"no page of the site", page(site, 0), {page("https://other.org", 3)}, std::nullopt},
      {"another website data session", page(site, 0), {page(site, 3, sharing::elsewhere)}, std::nullopt},
      {"a private page never joins a normal one", page(site, 0, sharing::home, true), {page(site, 3)}, std::nullopt},
      {"a normal page never joins a private one", page(site, 0), {privatePage}, std::nullopt},
      {"its process ended", page(site, 0), {gone}, std::nullopt},
      {"its process has not told who it is", page(site, 0), {unknown}, std::nullopt},
      {"an extension's page", page(site, 0), {extension}, std::nullopt},
      {"an address that never shares", page("", 0), {page("", 3)}, std::nullopt},
      {"a full process is passed over for one with room",
       page(site, 0),
       {page(site, 5), page(site, 5), page(site, 5), page(site, 6)},
       3},
      {"every process full", page(site, 0), {page(site, 5), page(site, 5), page(site, 5)}, std::nullopt},
  };
  // The limit is three pages to a process. In the row with room, pid 5 already has three, so the
  // fourth page, at index 3 with pid 6, is chosen.
  for (const auto& c : cases) EXPECT_EQ(ProcessSharing::partner(c.wanted, c.live, 3), c.partner) << c.what;
  // The live page alone would do here, so the refusal shows that shareable is also checked on the
  // page that is asking.
  auto fromExtension = page(site, 0);
  fromExtension.shareable = false;
  EXPECT_EQ(ProcessSharing::partner(fromExtension, {page(site, 3)}), std::nullopt) << "an extension's new page";
}
