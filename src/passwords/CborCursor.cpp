#include "passwords/CborCursor.h"

namespace tolva {

std::optional<CborCursor::Head> CborCursor::readHead() {
  if (left() == 0) return std::nullopt;
  const std::uint8_t first = bytes_[position_++];
  Head head{first >> 5, static_cast<std::uint64_t>(first & 0x1F)};
  if (head.argument < 24) return head;
  if (head.argument > 27) return std::nullopt;  // reserved, or an indefinite length
  const size_t size = size_t{1} << (head.argument - 24);
  if (left() < size) return std::nullopt;
  head.argument = 0;
  for (size_t i = 0; i < size; ++i) head.argument = head.argument << 8 | bytes_[position_++];
  return head;
}

std::optional<Bytes> CborCursor::readBytes() {
  auto head = readHead();
  if (!head || head->major != 2 || head->argument > left()) return std::nullopt;
  Bytes out(bytes_.begin() + static_cast<long>(position_), bytes_.begin() + static_cast<long>(position_ + head->argument));
  position_ += head->argument;
  return out;
}

std::optional<std::string> CborCursor::readText() {
  auto head = readHead();
  if (!head || head->major != 3 || head->argument > left()) return std::nullopt;
  std::string out(bytes_.begin() + static_cast<long>(position_), bytes_.begin() + static_cast<long>(position_ + head->argument));
  position_ += head->argument;
  return out;
}

std::optional<int> CborCursor::peekMajor() const {
  if (left() == 0) return std::nullopt;
  return bytes_[position_] >> 5;
}

bool CborCursor::skip(int depth) {
  if (depth >= deepest) return false;
  auto head = readHead();
  while (head && head->major == 6) {
    if (++depth > deepest) return false;
    head = readHead();
  }
  if (!head) return false;
  switch (head->major) {
    case 0:
    case 1:
    case 7: return true;
    case 2:
    case 3:
      if (head->argument > left()) return false;
      position_ += head->argument;
      return true;
    case 4:
    case 5: {
      if (head->argument > mostEntries) return false;
      const std::uint64_t items = head->major == 5 ? head->argument * 2 : head->argument;
      for (std::uint64_t i = 0; i < items; ++i)
        if (!skip(depth + 1)) return false;
      return true;
    }
    default: return false;
  }
}

}  // namespace tolva
