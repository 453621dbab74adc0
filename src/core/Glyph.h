#pragma once
#include <optional>
#include <string>

namespace tolva {

// How tabs are marked: by the site's first letter or by its icon.
enum class Glyph { letters, icons };

inline const char* rawValue(Glyph glyph) { return glyph == Glyph::icons ? "icons" : "letters"; }

inline std::optional<Glyph> glyphFromRaw(const std::string& raw) {
  if (raw == "letters") return Glyph::letters;
  if (raw == "icons") return Glyph::icons;
  return std::nullopt;
}

}  // namespace tolva
