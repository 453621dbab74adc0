// The user agent extensions' workers are given: WebKit's own made Chrome's, as the shim tells scripts.
#include <gtest/gtest.h>

#include "extensions/engine/ChromeIdentity.h"

using tolva::ChromeIdentity;

// The numeric tail is swapped for Chrome's, whether or not `Version/` stands before `Safari/`. A
// tail with no numbers, as in `Version/x Safari/a.b`, is kept and Chrome's is appended. A text
// that already names Chrome comes back unchanged, so a second conversion adds nothing.
TEST(ChromeIdentity, WebKitsUserAgentBecomesChromesOnTheSameSystem) {
  const struct {
    const char* webkit;
    const char* chrome;
  } cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36"},
      {"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Safari/605.1.15",
       "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Chrome/140.0.0.0 Safari/537.36"},
      {"Mozilla/5.0 (X11) AppleWebKit/605.1.15 Version/x Safari/a.b",
       "Mozilla/5.0 (X11) AppleWebKit/605.1.15 Version/x Safari/a.b Chrome/140.0.0.0 Safari/537.36"},
      {"Mozilla/5.0 (X11) Chrome/120.0.0.0 Safari/537.36", "Mozilla/5.0 (X11) Chrome/120.0.0.0 Safari/537.36"},
  };
  // The input is printed on failure, as it is what tells the rows apart.
  for (const auto& c : cases) EXPECT_EQ(ChromeIdentity::userAgent(c.webkit), c.chrome) << c.webkit;
}
