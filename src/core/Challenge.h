#pragma once
#include <optional>
#include <string>

namespace tolva {

// How a page's sign-in and certificate questions are answered, as pure rules over what the engine reports.
struct Challenge {
  enum class Answer { ordinary, trust, ask, cancel };

  // "localhost", "::1", "[::1]" and dotted four-part IPv4 addresses whose first part is 127.
  static bool isLoopbackHost(const std::string& host);

  // A main-frame load failed on an untrusted certificate of `host`. Loopback is let through without a
  // question; a certificate for another host than the page's own is refused as usual.
  static Answer trust(const std::string& host, const std::optional<std::string>& pageHost);

  // An HTTP sign-in that has failed `failures` times before: asked at most twice, then cancelled.
  static Answer signIn(int failures);
  static std::string signInTitle(const std::string& host);
  static std::string signInDetail(const std::string& realm, int failures);
};

}  // namespace tolva
