#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolva {

// The bounds of what history and bookmarks keep of a place, wherever it came from (a visited page, our own
// files, another browser's profile): lists draw a title on one line and the address field matches typed
// text against every entry, so neither may grow with what a page or a profile holds.
struct PlaceText {
  static constexpr std::size_t titleLimit = 1024;    // characters
  static constexpr std::size_t addressLimit = 8192;  // bytes; a longer address is not kept at all
  static constexpr std::int64_t countLimit = std::int64_t(1) << 53;  // exact as a script's number

  // Valid UTF-8 (what is not becomes U+FFFD), cut to `titleLimit` characters.
  static std::string title(std::string_view text);
  static bool addressFits(std::string_view url) { return url.size() <= addressLimit; }
  // The sum of two visit counts, held to 0…`countLimit`.
  static std::int64_t count(std::int64_t a, std::int64_t b = 0);
};

}  // namespace tolva
