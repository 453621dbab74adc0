#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "passwords/Bytes.h"

namespace tolva {

// Base64 in the URL alphabet without padding, the form passkey messages carry binary values in.
struct Base64Url {
  static std::string encode(const Bytes& bytes);
  // A string value in the URL or the standard alphabet, padded or not; none for anything else (another
  // type, a stray character, whitespace, a length of 1 modulo 4). The empty text gives zero bytes.
  static std::optional<Bytes> decode(const nlohmann::json& value);
  static std::optional<Bytes> decode(const std::string& text);
};

}  // namespace tolva
