#pragma once
#include <string>
#include <string_view>

namespace tolva {

// An extension's id names its folder, its stored records and its base address, so it is checked before it
// becomes any of those: 32 letters a–p (a packaged extension), or "local-" and 8 lower-case hexadecimal
// digits (one loaded from a folder).
struct ExtensionID {
  static bool valid(std::string_view id);
  // The id a manifest "key" gives: the SHA-256 of the decoded key, its first 32 hexadecimal digits written
  // with the letters a–p. Empty when the key is not base64 of anything.
  static std::string fromKey(std::string_view base64Key);
  // A new id for an extension loaded from a folder.
  static std::string newUnpacked();
};

}  // namespace tolva
