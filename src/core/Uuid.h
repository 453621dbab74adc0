#pragma once
#include <string>

namespace tolva {

// Identities in their canonical text form: upper-case hex in groups 8-4-4-4-12.
struct Uuid {
  static std::string make();
  static bool valid(const std::string& text);
  // The canonical form of a valid UUID text in any case; empty when the text is not one.
  static std::string canonical(const std::string& text);
};

}  // namespace tolva
