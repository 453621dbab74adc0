#pragma once
#include <optional>
#include <string>

namespace tolva {

// The few pieces of an absolute URL text the models read. Full typed-address parsing lives elsewhere.
struct UrlBits {
  // True when the text parses as an absolute URL (it has a scheme).
  static bool absolute(const std::string& url);
  // Lower-case scheme; nullopt when the text has none.
  static std::optional<std::string> scheme(const std::string& url);
  // The host in its percent-encoded form, as written; empty when there is none.
  static std::string host(const std::string& url);
  // The port the address names; none when it names none (the scheme's own) or cannot be read.
  static std::optional<int> port(const std::string& url);
  // The address with the password of a "user:password@host" part left out (the user name stays), so it
  // is never stored in the clear; the text as given when it does not parse.
  static std::string withoutPassword(const std::string& url);
};

}  // namespace tolva
