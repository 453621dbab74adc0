#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tolva {

// Raw bytes of the passkey messages: ids, challenges, authenticator data, signatures.
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace tolva
