#pragma once
#include <optional>
#include <string>

namespace tolva {

// How the browser turns text into addresses: what the address field loads, what a page's "search for"
// opens, how an address is shown while a tab's address is edited in place. Without one the field reads
// text plainly and searches with the engine in the settings, and a page's search opens nothing.
class AddressResolver {
 public:
  virtual ~AddressResolver() = default;
  // A typed text as a URL, or none when it is to be searched.
  virtual std::optional<std::string> typedURL(const std::string& text) const = 0;
  // The current search engine's URL for a text; none when the text cannot be searched.
  virtual std::optional<std::string> engineURL(const std::string& text) const = 0;
  // The short display form of a URL (host without "www." and path).
  virtual std::string shortTitle(const std::string& url) const = 0;
};

}  // namespace tolva
