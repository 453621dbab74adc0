/*
 * Turns a page's passkey message into requests for a security key. clientData() writes the JSON
 * text that gets signed for, and assertion() and registration() take those bytes and fill a
 * SecurityKeyRequest through base(). Members are looked up with member(), which yields null for
 * what is absent, so optional members of a wrong type fall back to defaults. Only a user entry
 * that registration() cannot accept makes it return none.
 */
#include "passwords/PasskeyRequests.h"

#include <openssl/evp.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "passwords/Base64Url.h"

namespace tolva {

namespace {

using nlohmann::json;

const json& member(const json& object, const char* key) { return PasskeyRequests::member(object, key); }

// The client data and its hash are set from the same bytes. The key signs over the hash and the
// site recomputes it from the JSON, so the two must not drift apart.
SecurityKeyRequest base(SecurityKeyRequest::Kind kind, const json& message, const std::string& rpId,
                        const Bytes& clientData) {
  SecurityKeyRequest request;
  request.kind = kind;
  request.rpId = rpId;
  request.clientDataJSON = clientData;
  request.clientDataHash = PasskeyRequests::sha256(clientData);
  request.userVerification = PasskeyRequests::userVerification(member(message, "userVerification"));
  return request;
}

}  // namespace

const json& PasskeyRequests::member(const json& object, const char* key) {
  // One shared null, so lookups can be chained: member(member(message, "user"), "id") is null when
  // "user" is absent. The result is a reference into object and must not outlive it.
  static const json missing;
  if (!object.is_object()) return missing;
  auto found = object.find(key);
  return found == object.end() ? missing : *found;
}

Bytes PasskeyRequests::sha256(const Bytes& bytes) {
  // Sized for the largest digest OpenSSL knows, then cut to the 32 bytes SHA-256 writes. A failure
  // returns an empty result.
  Bytes digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (!EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr)) return {};
  digest.resize(length);
  return digest;
}

Bytes PasskeyRequests::clientData(const std::string& kind, const Bytes& challenge, const std::string& origin,
                                  const std::optional<std::string>& topOrigin) {
  // Written by hand so the members keep this order and no spaces slip in.
  json text = "webauthn." + kind, encoded = Base64Url::encode(challenge), from = origin;
  std::string out = "{\"type\":" + text.dump() + ",\"challenge\":" + encoded.dump() + ",\"origin\":" + from.dump();
  // The mere presence of topOrigin marks the request as cross-origin, so a caller passes it in
  // that case alone.
  if (topOrigin) out += ",\"crossOrigin\":true,\"topOrigin\":" + json(*topOrigin).dump() + "}";
  else out += ",\"crossOrigin\":false}";
  return bytesOf(out);
}

// Missing and unknown values mean preferred here, but discouraged in residentKey().
SecurityKeyRequest::Preference PasskeyRequests::userVerification(const json& value) {
  if (value == "required") return SecurityKeyRequest::Preference::required;
  if (value == "discouraged") return SecurityKeyRequest::Preference::discouraged;
  return SecurityKeyRequest::Preference::preferred;
}

SecurityKeyRequest::Preference PasskeyRequests::residentKey(const json& value) {
  if (value == "required") return SecurityKeyRequest::Preference::required;
  if (value == "preferred") return SecurityKeyRequest::Preference::preferred;
  return SecurityKeyRequest::Preference::discouraged;
}

// "none", a missing member and unknown texts all give the empty string.
std::string PasskeyRequests::attestation(const json& value) {
  if (value == "direct" || value == "indirect" || value == "enterprise") return value.get<std::string>();
  return "";
}

std::vector<SecurityKeyRequest::Credential> PasskeyRequests::descriptors(const json& value) {
  std::vector<SecurityKeyRequest::Credential> out;
  if (!value.is_array()) return out;
  for (const auto& entry : value) {
    if (!entry.is_object()) continue;
    auto id = Base64Url::decode(member(entry, "id"));
    // An entry whose id does not decode is skipped; the rest of the list still counts.
    if (!id) continue;
    SecurityKeyRequest::Credential credential{std::move(*id), {}};
    const json& transports = member(entry, "transports");
    // One member that is not a string voids the whole transports list.
    if (transports.is_array() &&
        std::all_of(transports.begin(), transports.end(), [](const json& t) { return t.is_string(); })) {
      for (const auto& transport : transports)
        if (transport == "usb" || transport == "nfc" || transport == "ble")
          credential.transports.push_back(transport.get<std::string>());
    }
    // Nothing usable named means try all three: ["internal"] ends up here, while
    // ["usb","internal"] keeps just usb.
    if (credential.transports.empty()) credential.transports = {"usb", "nfc", "ble"};
    out.push_back(std::move(credential));
  }
  return out;
}

SecurityKeyRequest PasskeyRequests::assertion(const json& message, const std::string& rpId, const Bytes& clientData) {
  SecurityKeyRequest request = base(SecurityKeyRequest::Kind::get, message, rpId, clientData);
  request.credentials = descriptors(member(message, "allowCredentials"));
  return request;
}

// Three outcomes: none for an unacceptable user entry, an empty list when the page wants a
// platform authenticator, which gets no security key request, and otherwise one request.
std::optional<std::vector<SecurityKeyRequest>> PasskeyRequests::registration(const json& message,
                                                                             const std::string& rpId,
                                                                             const Bytes& clientData) {
  const json& user = member(message, "user");
  auto id = Base64Url::decode(member(user, "id"));
  const json& name = member(user, "name");
  // The id's length is checked after decoding: 1 to 64 bytes, as WebAuthn demands. This comes
  // before the platform test, so a bad user entry gives none in either case.
  if (!user.is_object() || !id || id->empty() || id->size() > 64 || !name.is_string()) return std::nullopt;
  const json& display = member(user, "displayName");
  if (member(message, "authenticatorAttachment") == "platform") return std::vector<SecurityKeyRequest>{};

  SecurityKeyRequest request = base(SecurityKeyRequest::Kind::create, message, rpId, clientData);
  request.userId = std::move(*id);
  request.userName = name.get<std::string>();
  // A missing, empty or non-text display name falls back to the user name set just above.
  request.displayName =
      display.is_string() && !display.get_ref<const std::string&>().empty() ? display.get<std::string>() : request.userName;
  const json& algorithms = member(message, "algorithms");
  // The page's order is kept. One entry that is not an integer discards the list, and like an
  // empty or missing list it leads to ES256 (-7) and RS256 (-257).
  if (algorithms.is_array() && !algorithms.empty() &&
      std::all_of(algorithms.begin(), algorithms.end(), [](const json& a) { return a.is_number_integer(); })) {
    for (const auto& algorithm : algorithms) request.algorithms.push_back(algorithm.get<long long>());
  } else {
    request.algorithms = {-7, -257};
  }
  request.residentKey = residentKey(member(message, "residentKey"));
  request.attestation = attestation(member(message, "attestation"));
  // For a new credential this list holds the ones to exclude; in assertion() the same field holds
  // the ones allowed.
  request.credentials = descriptors(member(message, "excludeCredentials"));
  return std::vector<SecurityKeyRequest>{std::move(request)};
}

}  // namespace tolva
