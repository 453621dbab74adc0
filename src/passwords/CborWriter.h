#pragma once
#include <cstdint>
#include <string>

#include "passwords/Bytes.h"

namespace tolva {

// Writes the few definite-length CBOR items an attestation object is made of.
class CborWriter {
 public:
  CborWriter& map(std::uint64_t entries) { return head(5, entries); }
  CborWriter& array(std::uint64_t items) { return head(4, items); }
  CborWriter& integer(long long value);
  CborWriter& text(const std::string& value);
  CborWriter& bytes(const Bytes& value);
  // Bytes that already are one encoded item.
  CborWriter& raw(const Bytes& item);
  const Bytes& result() const { return out_; }

 private:
  CborWriter& head(int major, std::uint64_t argument);
  Bytes out_;
};

}  // namespace tolva
