#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "places/Bookmark.h"
#include "platform/ChromiumSource.h"

namespace tolva {

// Bookmarks, history and site icons of a Chromium-family browser's profiles. Reads only: databases
// through private copies, nothing of the other browser changes. Synchronous, any thread.
class ChromiumPlaces {
 public:
  // One visited page: http or https only.
  struct Place {
    std::string url;
    std::string title;
    std::int64_t count = 1;  // at least 1
    double last = 0;         // seconds since 1970
    bool operator==(const Place&) const = default;
  };

  // The top-level nodes of every profile in turn: the bar's nodes as they stand, then "Other" and
  // "Mobile" folders for the other and mobile roots when they hold anything. Links a typed address
  // could not have ("javascript:", "file:", browser pages) are dropped; empty folders stay.
  // `unread` counts the profiles whose file is there but could not be read.
  static std::vector<Bookmark> bookmarks(const ChromiumSource& source, int* unread = nullptr);
  // One "Bookmarks" file; nullopt when it cannot be read or is not such a document.
  static std::optional<std::vector<Bookmark>> bookmarksIn(const std::filesystem::path& file);
  // Visible, visited pages of every profile, newest first, at most `limit`; `unread` as for bookmarks.
  static std::vector<Place> history(const ChromiumSource& source, std::size_t limit, int* unread = nullptr);
  // One "History" database; nullopt when it cannot be copied, opened or queried. `now` dates rows
  // without a visit time.
  static std::optional<std::vector<Place>> placesIn(const std::filesystem::path& file, std::size_t limit,
                                                    double now);
  // Icon bytes by lower-cased host, for at most `limit` hosts of the pages (the first page of each host):
  // the widest stored bitmap of 16 to 256 pixels of that page, else of the site's root page. An earlier
  // profile's icon wins.
  static std::map<std::string, std::string> icons(const std::vector<std::string>& urls,
                                                  const ChromiumSource& source, std::size_t limit);

  // The address when it is one a typed address may have: http or https with a host.
  static bool webAddress(const std::string& url);
};

}  // namespace tolva
