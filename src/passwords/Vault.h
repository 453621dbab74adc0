#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "passwords/Login.h"

namespace tolva {

// The password store: one Secret Service item per host and user, under Tolva's own schema and marked
// with the store's label, so test runs and the user's runs never see each other's items. Nothing is
// cached: every call asks the keyring. Calls are synchronous; the UI runs them through background().
class Vault {
 public:
  using Attributes = std::map<std::string, std::string>;

  // "Tolva", or "Tolva (<probe>)" in test runs. Worked out once.
  static const std::string& label();

  static std::vector<Login> all();  // ordered by host, then user (code-point order)
  // Logins to offer on a page of this host: the exact host's and those of its site, newest use first.
  static std::vector<Login> logins(const std::string& host);
  static std::vector<Login> loginsExact(const std::string& host);  // keyring order
  // Creates or updates the one item of host and user. Without `used`, a recorded last use stays.
  static bool save(const std::string& host, const std::string& user, const std::string& password,
                   std::optional<double> used, bool clear);
  static void remove(const std::string& host, const std::string& user);
  static std::optional<std::string> password(const std::string& host, const std::string& user);
  // Attributes of every item of the store that also carries the given ones.
  static std::vector<Attributes> list(const Attributes& extra = {});
  static std::optional<Login> loginFrom(const Attributes& item);

  // Saving a login brought in from elsewhere: never replaces a login used more recently.
  enum class Imported { saved, kept, refused };
  static Imported saveImported(const Login& login);

  // The never-save list under "passwords.never" (main thread: it lives in the shared defaults).
  static std::set<std::string> never();
  static void setNever(const std::set<std::string>& hosts);
  static bool isNeverSaved(const std::string& host);

  // Site matching: the registrable site of a host, with the public-suffix list and its private
  // section (so a.github.io and b.github.io stay apart).
  static std::string siteKey(const std::string& host);
  static bool isPublicSuffix(const std::string& domain);

  // The decimal text stored for a last use: shortest form that reads back, whole numbers end in ".0".
  static std::string usedText(double seconds);

  // Runs keyring work on the one keyring thread, in the order asked, and `done` on the main loop afterwards.
  static void background(std::function<void()> work, std::function<void()> done);
  // Runs keyring work on that thread and waits for it. Every keyring call of the process goes through the
  // one thread: libsecret sessions negotiated side by side can leave a call waiting for ever.
  static void inTurn(const std::function<void()>& work);
};

}  // namespace tolva
