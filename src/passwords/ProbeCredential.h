#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "passwords/Bytes.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tolva {

// The made-up credential of test runs: a fixed id (bytes 0 to 15) and user handle ("user"), and a P-256
// key made for this process, so that what it answers verifies like a real authenticator's (packed self
// attestation, signed assertions). Only ever used for loopback pages in a test run.
class ProbeCredential {
 public:
  ProbeCredential();
  ~ProbeCredential();
  ProbeCredential(const ProbeCredential&) = delete;
  ProbeCredential& operator=(const ProbeCredential&) = delete;

  // The reply for kind "create" or "get": client data built from the challenge and origin text.
  nlohmann::json answer(const std::string& kind, const std::string& rpId, const Bytes& challenge,
                        const std::string& origin);

  static Bytes id();

 private:
  Bytes sign(const Bytes& data);
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_;
};

}  // namespace tolva
