#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// What typed text means as a web address, and the short form of an address shown in lists.
// Pure functions: no state, no disk, no network; cheap enough for every keystroke.
struct Address {
  // The address a person means by the text of an address field, as an absolute URL string; nullopt when
  // the text is to be searched instead. Hosts are sent in ASCII (IDN), other characters percent-encoded.
  static std::optional<std::string> typed(std::string_view text);
  // Whether bare text (no scheme, path or port) can be a host name: "localhost", a dotted IPv4 address,
  // a bracketed IPv6 literal, or dotted labels ending in a top-level label of two or more letters.
  static bool isHostLike(std::string_view text);
  // Host without one leading "www.", then the path unless it is empty or "/"; no query or fragment.
  // An address without a host gives the whole address.
  static std::string shortTitle(std::string_view url);
  // The schemes that typed text may name before "://".
  static bool isTypedScheme(std::string_view lowerScheme);
};

}  // namespace tolva
