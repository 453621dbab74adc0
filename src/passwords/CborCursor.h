#pragma once
#include <cstdint>
#include <optional>

#include "passwords/Bytes.h"

namespace tolva {

// A forward-only reader of definite-length CBOR, bounded so that hostile input cannot make it dig deep
// or wide: nesting (tags included) stops at 16 levels and a container at 1023 entries. Indefinite
// lengths and reserved heads are refused. Any failed read leaves the item unusable.
class CborCursor {
 public:
  struct Head {
    int major = 0;
    std::uint64_t argument = 0;
  };
  static constexpr std::uint64_t mostEntries = 1023;
  static constexpr int deepest = 16;

  explicit CborCursor(const Bytes& bytes, size_t position = 0) : bytes_(bytes), position_(position) {}

  std::optional<Head> readHead();
  // A byte string whose bytes are all there.
  std::optional<Bytes> readBytes();
  // A text string whose bytes are all there (not checked as UTF-8).
  std::optional<std::string> readText();
  // Steps over one whole item; false when it is malformed, too deep or too wide.
  bool skip(int depth = 0);
  // The major type of the next item, without moving; none at the end.
  std::optional<int> peekMajor() const;

  size_t position() const { return position_; }
  size_t left() const { return bytes_.size() - position_; }

 private:
  const Bytes& bytes_;
  size_t position_ = 0;
};

}  // namespace tolva
