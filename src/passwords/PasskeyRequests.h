#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "passwords/SecurityKeyRequest.h"

namespace tolva {

// Turns a checked request message from a page into what a security key runs. No platform authenticator
// exists here, so a registration that only a platform authenticator may answer builds nothing.
struct PasskeyRequests {
  // The client data a page signs over: compact JSON with type, challenge, origin and crossOrigin; a
  // cross-origin frame (not of one origin with all the frames above it) also gets the page's origin as
  // topOrigin.
  static Bytes clientData(const std::string& kind, const Bytes& challenge, const std::string& origin,
                          const std::optional<std::string>& topOrigin = std::nullopt);
  static SecurityKeyRequest assertion(const nlohmann::json& message, const std::string& rpId, const Bytes& clientData);
  // None when the message names no usable user; an empty list when no authenticator here may answer.
  static std::optional<std::vector<SecurityKeyRequest>> registration(const nlohmann::json& message,
                                                                     const std::string& rpId, const Bytes& clientData);
  static std::vector<SecurityKeyRequest::Credential> descriptors(const nlohmann::json& value);
  static SecurityKeyRequest::Preference userVerification(const nlohmann::json& value);
  static SecurityKeyRequest::Preference residentKey(const nlohmann::json& value);
  static std::string attestation(const nlohmann::json& value);  // empty: none
  static Bytes sha256(const Bytes& bytes);
  // A member of a message object; null when missing or when the value is no object.
  static const nlohmann::json& member(const nlohmann::json& object, const char* key);
};

}  // namespace tolva
