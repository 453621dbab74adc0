#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tolva {

// Removal of website data from the store the first space and the spaces sharing its sign-ins use; spaces
// with a store of their own are never touched. Each removal calls `done` once the engine has finished.
class SiteDataRemover {
 public:
  // Kinds of website data, as bits. WebSQL and file systems have no store in the engine: asking for
  // them alone removes nothing.
  enum Kind : unsigned {
    memoryCache = 1u << 0,
    diskCache = 1u << 1,
    fetchCache = 1u << 2,
    appCache = 1u << 3,
    cookies = 1u << 4,
    localStorage = 1u << 5,
    sessionStorage = 1u << 6,
    indexedDB = 1u << 7,
    serviceWorkers = 1u << 8,
    webSQL = 1u << 9,
    fileSystems = 1u << 10,
  };

  virtual ~SiteDataRemover() = default;
  // Data of those kinds changed at or after `since` (seconds since 1970; 0 is everything).
  virtual void removeSince(unsigned kinds, double since, std::function<void()> done) = 0;
  // Data of those kinds kept for the given hosts (see `matches`).
  virtual void removeForHosts(unsigned kinds, const std::vector<std::string>& hosts, std::function<void()> done) = 0;

  // The engine names each site's data by its domain: a record belongs to the hosts when one of them is
  // that name or lies under it ("www.example.com" selects the record "example.com").
  static bool matches(const std::string& recordName, const std::vector<std::string>& hosts) {
    if (recordName.empty()) return false;
    for (const auto& host : hosts)
      if (host == recordName || host.ends_with("." + recordName)) return true;
    return false;
  }
};

}  // namespace tolva
