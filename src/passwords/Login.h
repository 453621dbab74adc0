#pragma once
#include <optional>
#include <string>

namespace tolva {

// One saved sign-in. `host` is always in the store's form: lower-cased, one leading "www." removed.
struct Login {
  std::string host;
  std::string user;      // may be empty
  std::string password;  // never empty for a stored login
  std::optional<double> used;  // last fill or send, seconds since 1970
  bool clear = false;          // saved from a plain-http page

  // host, U+0001, user: the same for every password of one account.
  std::string id() const { return host + '\x01' + user; }

  // The host in the store's form: lower-cased, one leading "www." removed.
  static std::string hostForm(const std::string& host);

  bool operator==(const Login&) const = default;
};

}  // namespace tolva
