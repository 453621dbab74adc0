#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "passwords/Bytes.h"

namespace tolva {

// What a finished passkey request answers a page: the binary values as base64url texts, and for a new
// credential its COSE algorithm and public key (SubjectPublicKeyInfo DER), so that a site need not read
// CBOR itself. Pure functions; unreadable parts are left out, never guessed.
struct PasskeyReplies {
  struct Made {
    Bytes id, clientDataJSON, attestationObject;
    std::vector<std::string> transports;
    std::string attachment;
  };
  struct Signed {
    Bytes id, clientDataJSON, authenticatorData, signature, userHandle;
    std::string attachment;
  };
  struct PublicKey {
    long long algorithm = 0;
    std::optional<Bytes> der;  // only for Ed25519 and P-256 keys
  };

  // The "authData" byte string of an attestation object.
  static std::optional<Bytes> authData(const Bytes& attestationObject);
  // The credential public key inside authenticator data with attested credential data.
  static std::optional<PublicKey> publicKey(const Bytes& authenticatorData);

  static nlohmann::json registration(const Made& made);
  static nlohmann::json assertion(const Signed& done);
};

}  // namespace tolva
