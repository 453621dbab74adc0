/*
 * Checks the text rules behind addresses with tables of inputs and expected results, without a
 * browser. Address::typed turns typed text into a URL or gives nullopt when it should be searched,
 * with isHostLike tested separately as the rule for bare hosts, and shortTitle goes the other way,
 * from a URL to a short label. siteKey reduces a host to its site with the help of a suffix test
 * passed in as a function, so it is run with a toy test, with none and with the public suffix
 * list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "core/Address.h"
#include "core/SiteKey.h"

using namespace tolva;

namespace {

struct TypedCase {
  const char* text;
  std::optional<std::string> url;  // nullopt: searched
};

const TypedCase typedCases[] = {
    // nothing, blanks and spaces
    {"", std::nullopt},
    {"   \t\n ", std::nullopt},
    {"cats and dogs", std::nullopt},
    {"example.com/a b", std::nullopt},
    {"https://example.com/a b", std::nullopt},
    // ordinary hosts get https and keep their letter case
    {"example.com", "https://example.com"},
    {"  Example.COM/Path?Q=1#Frag \n", "https://Example.COM/Path?Q=1#Frag"},
    {"a.b.example.org:8443/x", "https://a.b.example.org:8443/x"},
    // local hosts get http
    {"localhost", "http://localhost"},
    {"localhost:3000/app", "http://localhost:3000/app"},
    {"shop.localhost", "http://shop.localhost"},
    {"127.0.0.1", "http://127.0.0.1"},
    {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
    {"0.0.0.0:9000", "http://0.0.0.0:9000"},
    {"192.168.1.20/admin", "http://192.168.1.20/admin"},
    {"10.0.0.5", "http://10.0.0.5"},
    {"10.example.com", "http://10.example.com"},
    // other IPv4 addresses are hosts, reached over https
    {"8.8.8.8", "https://8.8.8.8"},
    {"172.16.0.1:8000", "https://172.16.0.1:8000"},
    {"1.2.3.256", std::nullopt},
    // IPv6 literals
    {"[::1]:8080/x", "http://[::1]:8080/x"},
    {"[2001:db8::1]", "https://[2001:db8::1]"},
    {"[not-an-address]", std::nullopt},
    // not hosts
    {"foo", std::nullopt},
    {"example.c", std::nullopt},
    {"example.c0m", std::nullopt},
    {"-bad.com", std::nullopt},
    {"bad-.com", std::nullopt},
    {"a..com", std::nullopt},
    {"LOCALHOST", std::nullopt},
    // "@" before the first "/", "?" or "#"
    {"me@example.com", std::nullopt},
    {"user:pass@example.com/x", std::nullopt},
    {"example.com/@someone", "https://example.com/@someone"},
    // schemes
    {"http://example.com", "http://example.com"},
    {"HTTPS://example.com/x", "https://example.com/x"},
    {"file:///etc/hosts", "file:///etc/hosts"},
    {"ftp://example.com", std::nullopt},
    {"javascript://example.com/%0aalert(1)", std::nullopt},
    {"about:blank", "about:blank"},
    {"ABOUT:blank", "about:blank"},
    {"data:text/plain,hi", "data:text/plain,hi"},
    {"Data:text/plain,hi", "data:text/plain,hi"},
    {"javascript:alert(1)", std::nullopt},
    // international names go out in ASCII
    {"пример.рф", "https://xn--e1afmkfd.xn--p1ai"},
    {"bücher.de/straße", "https://xn--bcher-kva.de/stra%C3%9Fe"},
    {"https://münchen.de", "https://xn--mnchen-3ya.de"},
};

}  // namespace

TEST(Address, TypedText) {
  for (const auto& c : typedCases) {
    EXPECT_EQ(Address::typed(c.text), c.url) << "typed: \"" << c.text << "\"";
  }
}

TEST(Address, HostLike) {
  const std::set<std::string> hosts{"localhost", "1.2.3.4", "0.0.0.0", "a.bc", "x-y.example.com", "пример.рф",
                                    "[::1]"};
  // The last label needs at least two letters and no digit: "a.bc" passes, "a.b" and "a.b1" do
  // not. An IPv4 address needs exactly four parts up to 255, and "localhost" counts only in lower
  // case.
  const std::set<std::string> notHosts{"", "a", "a.b", "a.b1", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a..bc",
                                       ".a.bc", "a.bc.", "a_b.com", "-a.bc", "a-.bc", "Localhost", "[::1"};
  for (const auto& h : hosts) EXPECT_TRUE(Address::isHostLike(h)) << h;
  for (const auto& h : notHosts) EXPECT_FALSE(Address::isHostLike(h)) << h;
}

TEST(Address, ShortTitle) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.example.com/", "example.com"},
      {"https://www.example.com", "example.com"},
      {"https://example.com/a%20b/c?q=1#f", "example.com/a%20b/c"},
      {"http://www.www.example.com/x", "www.example.com/x"},
      {"https://Example.com/Path", "Example.com/Path"},
      {"about:blank", "about:blank"},
      {"http://localhost:8080/app", "localhost/app"},
  };
  for (const auto& [url, title] : cases) EXPECT_EQ(Address::shortTitle(url), title) << url;
}

TEST(SiteKey, WithAKnownSuffixTest) {
  // Only "b.c" and "c" are suffixes here. "W.A.B.C." is lower-cased and loses its final dot; its
  // longest suffix is "b.c", and one more label gives "a.b.c". A host that is itself a suffix, an
  // IP address or a name with no known suffix stays whole.
  auto knows = [](std::string_view name) { return name == "b.c" || name == "c"; };
  const std::pair<const char*, const char*> cases[] = {
      {"W.A.B.C.", "a.b.c"}, {"b.c", "b.c"}, {"c", "c"},           {"x.y.c", "y.c"},
      {"192.168.0.1", "192.168.0.1"}, {"[::1]", "[::1]"}, {"FE80::1", "fe80::1"}, {"localhost", "localhost"},
      {"unknown.zz", "unknown.zz"}, {"...", ""},
  };
  for (const auto& [host, key] : cases) EXPECT_EQ(siteKey(host, knows), key) << host;
}

TEST(SiteKey, WithoutATestEveryHostIsItsOwnSite) {
  // Lower-casing and trimming the outer dots happen even without a test; only the shortening is
  // left out.
  EXPECT_EQ(siteKey(".Mail.Example.co.uk."), "mail.example.co.uk");
  EXPECT_EQ(siteKey("A.b"), "a.b");
}

TEST(SiteKey, PublicSuffixListKeepsSharedHostsApart) {
  // "github.io" is a suffix in the list, so the label before it belongs to the site:
  // "docs.alice.github.io" becomes "alice.github.io", which stays apart from bob's.
  const std::pair<const char*, const char*> cases[] = {
      {"www.example.com", "example.com"},
      {"a.b.example.co.uk", "example.co.uk"},
      {"alice.github.io", "alice.github.io"},
      {"docs.alice.github.io", "alice.github.io"},
      {"bob.github.io", "bob.github.io"},
      {"github.io", "github.io"},
      {"co.uk", "co.uk"},
      {"127.0.0.1", "127.0.0.1"},
      {"::1", "::1"},
  };
  for (const auto& [host, key] : cases) EXPECT_EQ(siteKey(host, isPublicSuffix), key) << host;
  EXPECT_TRUE(isPublicSuffix("com"));
  EXPECT_TRUE(isPublicSuffix("github.io"));
  EXPECT_FALSE(isPublicSuffix("example.com"));
}
