#pragma once
#include <string_view>
#include <vector>

namespace tolva {

// The built-in popular sites the address field offers before they have been visited, in offer order.
struct KnownSite {
  std::string_view host;   // lower case, no scheme, no "www.", no path
  std::string_view title;  // shown as written in every language
};

const std::vector<KnownSite>& knownSites();

}  // namespace tolva
