#include "passwords/CborWriter.h"

namespace tolva {

CborWriter& CborWriter::head(int major, std::uint64_t argument) {
  const auto top = static_cast<std::uint8_t>(major << 5);
  if (argument < 24) {
    out_.push_back(top | static_cast<std::uint8_t>(argument));
    return *this;
  }
  int size = argument <= 0xFF ? 1 : argument <= 0xFFFF ? 2 : argument <= 0xFFFFFFFFULL ? 4 : 8;
  out_.push_back(top | static_cast<std::uint8_t>(size == 1 ? 24 : size == 2 ? 25 : size == 4 ? 26 : 27));
  for (int i = size - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(argument >> (8 * i) & 0xFF));
  return *this;
}

CborWriter& CborWriter::integer(long long value) {
  if (value >= 0) return head(0, static_cast<std::uint64_t>(value));
  return head(1, static_cast<std::uint64_t>(-1 - value));
}

CborWriter& CborWriter::text(const std::string& value) {
  head(3, value.size());
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

CborWriter& CborWriter::bytes(const Bytes& value) {
  head(2, value.size());
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

CborWriter& CborWriter::raw(const Bytes& item) {
  out_.insert(out_.end(), item.begin(), item.end());
  return *this;
}

}  // namespace tolva
