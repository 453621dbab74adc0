/*
 * Answers passkey requests inside the process with one P-256 key generated in the constructor.
 * Both kinds of request begin with the same authenticator data: hash of the relying party, flags
 * and counter. A sign-in then looks up a remembered credential and signs that data with the client
 * data hash. A registration first extends it with a new id and the public key in COSE form, signs
 * the result and wraps everything as a CBOR attestation.
 */
#include "passwords/ProbeCredential.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "passwords/CborWriter.h"
#include "passwords/PasskeyReplies.h"
#include "passwords/PasskeyRequests.h"
#include "passwords/SecurityKeyRequest.h"

namespace tolva {

namespace {

// The uncompressed point 04 || x || y of the key.
Bytes pointOf(EVP_PKEY* key) {
  Bytes point(65);
  size_t length = 0;
  if (!key || EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(),
                                              &length) != 1 || length != 65)
    return {};
  return point;
}

}  // namespace

ProbeCredential::ProbeCredential() : key_(EVP_EC_gen("P-256"), EVP_PKEY_free) {}

ProbeCredential::~ProbeCredential() = default;

// ECDSA signatures in DER form vary in length, so the first EVP_DigestSign call, without a buffer,
// gives an upper bound and the second the true size. Any failure returns empty bytes.
Bytes ProbeCredential::sign(const Bytes& data) {
  Bytes signature;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  size_t length = 0;
  if (context && key_ && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
      EVP_DigestSign(context, nullptr, &length, data.data(), data.size()) == 1) {
    signature.resize(length);
    if (EVP_DigestSign(context, signature.data(), &length, data.data(), data.size()) == 1) signature.resize(length);
    else signature.clear();
  }
  EVP_MD_CTX_free(context);
  return signature;
}

std::optional<nlohmann::json> ProbeCredential::answer(const SecurityKeyRequest& request) {
  const bool get = request.kind == SecurityKeyRequest::Kind::get;
  const Bytes& clientData = request.clientDataJSON;
  Bytes data = PasskeyRequests::sha256(bytesOf(request.rpId));
  // 0x05 is user present (0x01) plus user verified (0x04). A registration adds 0x40, which
  // announces the attested credential data appended below.
  data.push_back(get ? 0x05 : 0x45);
  data.insert(data.end(), 4, 0);  // signature counter
  // Captures data by reference, so a registration must call it only after the id and key have been
  // appended.
  auto signedData = [&] {
    Bytes all = data;
    all.insert(all.end(), request.clientDataHash.begin(), request.clientDataHash.end());
    return all;
  };
  if (get) {
    // The newest credential of this relying party among those the page allows (any, when it names none).
    auto found = std::find_if(made_.rbegin(), made_.rend(), [&](const Made& m) {
      return m.rpId == request.rpId &&
             (request.credentials.empty() ||
              std::any_of(request.credentials.begin(), request.credentials.end(),
                          [&](const SecurityKeyRequest::Credential& c) { return c.id == m.id; }));
    });
    if (found == made_.rend()) return std::nullopt;
    return PasskeyReplies::assertion({found->id, clientData, data, sign(signedData()), found->userId, "cross-platform"});
  }

  Bytes credential(16);
  if (RAND_bytes(credential.data(), static_cast<int>(credential.size())) != 1) return std::nullopt;
  made_.push_back({credential, request.rpId, request.userId});
  data.insert(data.end(), 16, 0);  // AAGUID
  // Length of the id as two big-endian bytes: 0x0010 is 16.
  data.push_back(0x00);
  data.push_back(0x10);
  data.insert(data.end(), credential.begin(), credential.end());
  const Bytes point = pointOf(key_.get());
  CborWriter cose;
  // Key type 2 (EC2), algorithm -7 (ES256), curve 1 (P-256); x and y below complete the five
  // pairs.
  cose.map(5).integer(1).integer(2).integer(3).integer(-7).integer(-1).integer(1);
  if (point.size() == 65) {
    cose.integer(-2).bytes(Bytes(point.begin() + 1, point.begin() + 33));
    cose.integer(-3).bytes(Bytes(point.begin() + 33, point.end()));
  }
  data.insert(data.end(), cose.result().begin(), cose.result().end());
  CborWriter attestation;
  attestation.map(3).text("fmt").text("packed").text("attStmt").map(2);
  attestation.text("alg").integer(-7).text("sig").bytes(sign(signedData()));
  attestation.text("authData").bytes(data);
  return PasskeyReplies::registration({credential, clientData, attestation.result(), {}, "cross-platform"});
}

}  // namespace tolva
