#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "passwords/Bytes.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tolva {

struct SecurityKeyRequest;

// The made-up credential of test runs. It stands in for a security key, the only authenticator this
// browser reaches, but it lives in the browser itself: it reports cross-platform attachment and no
// transport. It remembers each credential it makes (a fresh id, the relying party, the account's user
// id) and signs in only with one of those, as a real key does. One P-256 key made for this process
// signs everything, so what it answers verifies like a real authenticator's (packed self attestation,
// signed assertions). Only ever used for loopback pages in a test run.
class ProbeCredential {
 public:
  ProbeCredential();
  ~ProbeCredential();
  ProbeCredential(const ProbeCredential&) = delete;
  ProbeCredential& operator=(const ProbeCredential&) = delete;

  // The reply to a checked request; none when it holds no credential the request may use.
  std::optional<nlohmann::json> answer(const SecurityKeyRequest& request);

 private:
  struct Made {
    Bytes id;
    std::string rpId;
    Bytes userId;
  };
  Bytes sign(const Bytes& data);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
  std::vector<Made> made_;
};

}  // namespace tolva
