/*
 * Pins down which URLs an extension's patterns reach. A pattern is parsed from text first and can
 * then be asked about a URL, its host or another pattern; parsing is where malformed text is
 * refused. A set answers yes when one of its patterns does and collects the strings it had to
 * reject. The separate glob type compares whole strings and treats the question mark as a
 * wildcard, which match patterns do not. Most checks run from tables, so the failure messages
 * carry the pattern and the URL.
 */
#include <gtest/gtest.h>

#include "extensions/engine/MatchPattern.h"
#include "extensions/engine/MatchPatternSet.h"
#include "extensions/engine/UrlGlob.h"

namespace tolva {
namespace {

struct MatchCase {
  const char* pattern;
  const char* url;
  bool matches;
};

// The documented examples, then the edges: scheme wildcard, subdomains, ports, queries, fragments, file.
const MatchCase kMatchCases[] = {
    {"http://*/*", "http://www.google.com/", true},
    {"http://*/*", "http://example.org/foo/bar.html", true},
    {"http://*/*", "https://example.org/", false},
    {"http://*/foo*", "http://example.com/foo/bar.html", true},
    {"http://*/foo*", "http://www.google.com/foo", true},
    {"http://*/foo*", "http://www.google.com/bar/foo", false},
    {"https://*.google.com/foo*bar", "https://www.google.com/foo/baz/bar", true},
    {"https://*.google.com/foo*bar", "https://docs.google.com/foobar", true},
    {"https://*.google.com/foo*bar", "https://google.com/foobar", true},
    {"https://*.google.com/foo*bar", "https://evilgoogle.com/foobar", false},
    {"https://*.google.com/foo*bar", "https://google.com.evil.org/foobar", false},
    {"https://*.google.com/foo*bar", "https://docs.google.com/foobarx", false},
    {"http://example.org/foo/bar.html", "http://example.org/foo/bar.html", true},
    {"http://example.org/foo/bar.html", "http://example.org/foo/bar.htm", false},
    {"http://example.org/foo/bar.html", "http://EXAMPLE.org/foo/bar.html", true},
    {"http://example.org/foo/bar.html", "http://example.org/foo/bar.html#top", true},
    {"file:///foo*", "file:///foo/bar.html", true},
    {"file:///foo*", "file:///foo", true},
    {"file:///foo*", "file:///bar/foo", false},
    {"http://127.0.0.1/*", "http://127.0.0.1/", true},
    {"http://127.0.0.1/*", "http://127.0.0.1/foo/bar.html", true},
    {"http://127.0.0.1/*", "http://127.0.0.1:8080/foo", true},
    {"http://127.0.0.1:8080/*", "http://127.0.0.1:8080/foo", true},
    {"http://127.0.0.1:8080/*", "http://127.0.0.1:8081/foo", false},
    {"http://127.0.0.1:80/*", "http://127.0.0.1/foo", true},
    {"http://127.0.0.1:*/*", "http://127.0.0.1:9/foo", true},
    {"*://mail.google.com/*", "http://mail.google.com/foo/baz/bar", true},
    {"*://mail.google.com/*", "https://mail.google.com/foobar", true},
    {"*://mail.google.com/*", "ftp://mail.google.com/foobar", false},
    {"*://mail.google.com/*", "file:///mail.google.com/foobar", false},
    {"*://*/*", "ws://example.com/", false},
    {"urn:*", "urn:uuid:54723bea-c94e-480e-80c8-a69846c3f582", true},
    {"urn:*", "http://example.com/", false},
    {"<all_urls>", "http://example.org/foo/bar.html", true},
    {"<all_urls>", "https://example.org/", true},
    {"<all_urls>", "file:///bar/baz.html", true},
    {"<all_urls>", "wss://example.org/socket", true},
    {"<all_urls>", "about:blank", false},
    {"<all_urls>", "data:text/html,hi", false},
    {"<all_urls>", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/page.html", false},
    {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/*", "chrome-extension://abcdefghijklmnopabcdefghijklmnop/page.html", true},
    {"chrome-extension://abcdefghijklmnopabcdefghijklmnop/*", "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/page.html", false},
    {"http://*/*?x=1", "http://example.com/page?x=1", true},
    {"http://*/page", "http://example.com/page?x=1", false},
    {"http://*/a?c", "http://example.com/abc", false},  // "?" in a pattern is only itself
    {"http://*/*", "http://user:pw@example.com/", true},
    {"http://example.com/*", "http://example.com@evil.org/", false},
    {"http://[::1]/*", "http://[::1]:8000/x", true},
    {"http://*/*", "not a url", false},
};

TEST(MatchPattern, MatchesTheDocumentedExamplesAndTheirEdges) {
  for (const auto& c : kMatchCases) {
    std::string error;
    const auto pattern = MatchPattern::parse(c.pattern, &error);
    // ASSERT, not EXPECT: the next statement dereferences the pattern, which is empty after a
    // failed parse.
    ASSERT_TRUE(pattern) << c.pattern << ": " << error;
    EXPECT_EQ(pattern->matches(c.url), c.matches) << c.pattern << " against " << c.url;
  }
}

TEST(MatchPattern, RefusesMalformedPatterns) {
  // Among the rules these break: a path is required, a star may stand only for the whole host or
  // its leading part before a dot, a port must be a star or a number up to 65535, and a file
  // pattern names no host.
  for (const char* bad : {"http://www.google.com", "http://*foo/bar", "http://foo.*.bar/baz", "http:/bar", "foo://*",
                          "http://", "http:///foo", "*.google.com/*", "http://*./foo", "http://a.com:99999/*",
                          "http://a.com:x/*", "file://host/*", "about:blank", ""}) {
    std::string error;
    EXPECT_FALSE(MatchPattern::parse(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(MatchPattern, KnowsWhichPatternsReachEveryHost) {
  struct Case {
    const char* pattern;
    bool allHosts;
    // The host comes back in lower case and without a leading "*.". It is empty both for a pattern
    // that reaches every host and for a file pattern, so matchesAllHosts() is needed to tell those
    // two apart.
    const char* host;
  } cases[] = {
      {"<all_urls>", true, ""},        {"*://*/*", true, ""},          {"https://*/*", true, ""},
      {"*://*.example.com/*", false, "example.com"}, {"http://Example.COM/*", false, "example.com"},
      {"file:///*", false, ""},
  };
  for (const auto& c : cases) {
    const auto pattern = MatchPattern::parse(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->matchesAllHosts(), c.allHosts) << c.pattern;
    EXPECT_EQ(pattern->host(), c.host) << c.pattern;
  }
  // User name, port, path and query are cut off and the case is folded. A URL that has no host
  // part gives an empty string.
  EXPECT_EQ(MatchPattern::hostOf("https://User@Sub.Example.com:8443/path?q"), "sub.example.com");
  EXPECT_EQ(MatchPattern::hostOf("about:blank"), "");
}

TEST(MatchPatternSet, MatchesWhenAnyPatternDoesAndListsItsHosts) {
  std::vector<std::string> rejected;
  // A bad string does not spoil the set: of these four, one is rejected, two are the same pattern,
  // and two patterns remain.
  const auto set = MatchPatternSet::parse({"https://*.example.com/*", "http://other.org/a*", "nonsense", "https://*.example.com/*"}, &rejected);
  EXPECT_EQ(set.size(), 2u);  // the duplicate folds
  EXPECT_EQ(rejected, std::vector<std::string>{"nonsense"});
  EXPECT_TRUE(set.matches("https://www.example.com/"));
  EXPECT_TRUE(set.matches("http://other.org/abc"));
  EXPECT_FALSE(set.matches("http://other.org/b"));
  EXPECT_FALSE(set.matchesAllHosts());
  // Unlike MatchPattern::host(), hosts() keeps the leading "*.", so a wildcard still differs from
  // a single host.
  EXPECT_EQ(set.hosts(), (std::vector<std::string>{"*.example.com", "other.org"}));
  EXPECT_TRUE(MatchPatternSet::parse({"http://a.org/*", "*://*/*"}).matchesAllHosts());
  // A set without patterns matches nothing, rather than everything.
  EXPECT_FALSE(MatchPatternSet().matches("http://a.org/"));
}

TEST(UrlGlob, StarIsAnyRunAndQuestionMarkIsOneCharacter) {
  struct Case {
    const char* glob;
    const char* url;
    bool matches;
  } cases[] = {
      {"*nytimes.com/???s/*", "http://www.nytimes.com/arts/index.html", true},
      {"*nytimes.com/???s/*", "http://www.nytimes.com/jobs/index.html", true},
      {"*nytimes.com/???s/*", "http://www.nytimes.com/sports/index.html", false},
      {"*nytimes.com/???s/*", "http://www.nytimes.com/", false},
      {"http://???.example.com/foo/*", "http://www.example.com/foo/bar", true},
      {"http://???.example.com/foo/*", "http://the.example.com/foo/", true},
      {"http://???.example.com/foo/*", "http://my.example.com/foo/bar", false},
      {"*", "", true},
      {"", "", true},
      {"a*b*c*d", "aXbXcXd", true},
      {"a*b*c*d", "aXbXcXdX", false},
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  // In the row of repeated "*a", a matcher that retried every way of sharing the letters among the
  // stars would run practically forever before finding that there is no b.
  for (const auto& c : cases) EXPECT_EQ(UrlGlob(c.glob).matches(c.url), c.matches) << c.glob << " against " << c.url;
}

}  // namespace
}  // namespace tolva

namespace tolva {
namespace {

TEST(MatchPattern, ContainsOnlyPatternsThatMatchNothingMore) {
  struct Case {
    const char* outer;
    const char* inner;
    bool contains;
  } cases[] = {
      {"<all_urls>", "https://a.com/*", true},
      {"<all_urls>", "*://*/*", true},
      {"https://a.com/*", "<all_urls>", false},
      {"*://*/*", "https://a.com/x", true},
      {"*://*/*", "file:///x", false},
      {"https://*/*", "http://a.com/*", false},
      {"https://*.a.com/*", "https://b.a.com/*", true},
      {"https://*.a.com/*", "https://*.b.a.com/*", true},
      {"https://*.a.com/*", "https://a.com/x", true},
      {"https://a.com/*", "https://*.a.com/*", false},
      {"https://a.com/*", "https://b.a.com/*", false},
      {"https://a.com/foo*", "https://a.com/foo/bar*", true},
      {"https://a.com/foo", "https://a.com/foo*", false},
      {"https://a.com:8080/*", "https://a.com/*", false},
      {"https://a.com/*", "https://a.com:8080/*", true},
  };
  for (const auto& c : cases) {
    const auto outer = MatchPattern::parse(c.outer);
    const auto inner = MatchPattern::parse(c.inner);
    ASSERT_TRUE(outer && inner) << c.outer << " / " << c.inner;
    EXPECT_EQ(outer->contains(*inner), c.contains) << c.outer << " contains " << c.inner;
  }
}

}  // namespace
}  // namespace tolva
