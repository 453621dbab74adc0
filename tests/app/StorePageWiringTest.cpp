#include <gtest/gtest.h>

#include "app/StorePageWiring.h"

namespace tolva {
namespace store_page_wiring {

// The store's script is put in the store's host only, whatever port the setting names.
TEST(StorePageWiring, TheScriptsPatternNamesTheStoresHostWithoutItsPort) {
  struct Case {
    const char* host;
    const char* pattern;
  } cases[] = {
      {"chromewebstore.google.com", "*://chromewebstore.google.com/*"},
      {"127.0.0.1:8443", "*://127.0.0.1/*"},
      {"[::1]:8443", "*://[::1]/*"},
      {"[::1]", "*://[::1]/*"},
  };
  for (const auto& c : cases) EXPECT_EQ(StorePageWiring::sitePattern(c.host), c.pattern) << c.host;
}

}  // namespace store_page_wiring
}  // namespace tolva
