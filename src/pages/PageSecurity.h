#pragma once
#include <cstdint>
#include <vector>

namespace tolva {

// How the page on screen arrived over TLS, as the engine tells it at the moment of asking: the server's
// certificate chain (DER, the site's own certificate first), the engine's verification problems with it
// (GTlsCertificateFlags; 0: none found) and whether the page has shown or run anything fetched over plain
// http since it was committed.
struct PageSecurity {
  std::vector<std::vector<std::uint8_t>> chain;
  unsigned problems = 0;
  bool insecureContent = false;
};

}  // namespace tolva
