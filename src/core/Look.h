#pragma once
#include <optional>
#include <string>

namespace tolva {

// The appearance choice: follow the system, or always light or dark.
enum class Look { system, light, dark };

inline const char* rawValue(Look look) {
  switch (look) {
    case Look::light: return "light";
    case Look::dark: return "dark";
    default: return "system";
  }
}

inline std::optional<Look> lookFromRaw(const std::string& raw) {
  if (raw == "system") return Look::system;
  if (raw == "light") return Look::light;
  if (raw == "dark") return Look::dark;
  return std::nullopt;
}

}  // namespace tolva
