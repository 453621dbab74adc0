#pragma once
#include <string>
#include <vector>

#include "passwords/Bytes.h"

namespace tolva {

// One checked passkey request as a security key runs it: everything a make-credential or get-assertion
// needs, already decoded. Transports are "usb", "nfc" and "ble"; a credential the page gave none for
// carries all three.
struct SecurityKeyRequest {
  enum class Kind { get, create };
  struct Credential {
    Bytes id;
    std::vector<std::string> transports;
    bool operator==(const Credential&) const = default;
  };
  enum class Preference { required, preferred, discouraged };

  Kind kind = Kind::get;
  std::string rpId;
  Bytes clientDataJSON;
  Bytes clientDataHash;  // SHA-256 of clientDataJSON
  Preference userVerification = Preference::preferred;
  std::vector<Credential> credentials;  // allowed (get) or excluded (create)
  // create only
  Bytes userId;
  std::string userName, displayName;
  std::vector<long long> algorithms;  // in the site's order
  Preference residentKey = Preference::discouraged;
  std::string attestation;  // "direct", "indirect", "enterprise", or empty for none
};

}  // namespace tolva
