#pragma once
#include <string>

namespace tolva {

// The user's consent to automation, kept as one item in the Secret Service. The item's presence is the
// consent. Every keyring failure reads as "no consent".
struct BenchConsent {
  static constexpr const char* service = "app.tolva.browser.bench";
  // "consent", or "consent (<probe>)" in a test run, so tests never see the user's own item.
  static std::string account();
  static bool has();
  // Stores the item; false (and a log line) when the keyring refused.
  static bool grant();
  static void revoke();
};

}  // namespace tolva
