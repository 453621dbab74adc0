/*
 * Checks decisions that depend on their arguments alone: how a certificate or sign-in challenge is
 * answered, and under which key a capture answer is kept. The calls are static and share no state,
 * so the expectations can stand in any order.
 */
#include <gtest/gtest.h>

#include "core/CaptureChoice.h"
#include "core/Challenge.h"

using namespace tolva;

// An IPv4 host counts only as four numeric parts up to 255 that start with 127, so the short form
// "127.0.1" fails. IPv6 loopback passes with or without brackets.
TEST(Challenge, LoopbackHosts) {
  struct Case {
    const char* host;
    bool loopback;
  } cases[] = {
      {"localhost", true}, {"LocalHost", true},  {"::1", true},          {"[::1]", true},
      {"127.0.0.1", true}, {"127.1.2.3", true},  {"127.0.1", false},     {"128.0.0.1", false},
      {"127.0.0.256", false}, {"127.0.0.1.5", false}, {"127.a.0.1", false}, {"127..0.1", false},
      {"127.0.0.", false}, {"example.com", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Challenge::isLoopbackHost(c.host), c.loopback) << c.host;
}

// Loopback is decided before the page host is compared, so [::1] is trusted even under other.test.
TEST(Challenge, TrustAndSignInAnswers) {
  using A = Challenge::Answer;
  EXPECT_EQ(Challenge::trust("127.0.0.1", std::nullopt), A::trust);
  EXPECT_EQ(Challenge::trust("[::1]", std::string("other.test")), A::trust);
  EXPECT_EQ(Challenge::trust("self.test", std::string("Self.Test")), A::ask);
  // Another host's certificate (a sub-resource) is refused as usual, and so is one without a page host.
  EXPECT_EQ(Challenge::trust("cdn.test", std::string("self.test")), A::ordinary);
  EXPECT_EQ(Challenge::trust("self.test", std::nullopt), A::ordinary);

  EXPECT_EQ(Challenge::signIn(0), A::ask);
  EXPECT_EQ(Challenge::signIn(1), A::ask);
  // The number counts failed tries: after two the challenge is cancelled, which ends the asking.
  EXPECT_EQ(Challenge::signIn(2), A::cancel);
  EXPECT_EQ(Challenge::signInDetail("Staff", 0), "\u201cStaff\u201d");
  EXPECT_EQ(Challenge::signInDetail("", 0), "The site wants a name and a password.");
  EXPECT_EQ(Challenge::signInDetail("Staff", 1), "\u201cStaff\u201d\nThat wasn't accepted \u2014 try again.");
}

TEST(CaptureChoice, KeysPerOrigin) {
  using K = CaptureChoice::Kind;
  // The host is lowercased, the default port spelled out and the path dropped.
  EXPECT_EQ(CaptureChoice::keyFor("https://Meet.Test/room", K::microphone), "capture.https://meet.test:443|1");
  EXPECT_EQ(CaptureChoice::keyFor("http://meet.test:8080/", K::camera), "capture.http://meet.test:8080|0");
  // Same host, other scheme or port: another origin, another answer.
  EXPECT_NE(CaptureChoice::keyFor("http://meet.test/", K::camera), CaptureChoice::keyFor("https://meet.test/", K::camera));
  EXPECT_FALSE(CaptureChoice::keyFor("data:text/html,hi", K::camera).has_value());
  EXPECT_FALSE(CaptureChoice::keyFor("file:///tmp/x.html", K::both).has_value());
  EXPECT_FALSE(CaptureChoice::keyFor("about:blank", K::both).has_value());
}
