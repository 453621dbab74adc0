#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolva {

// The square tile that stands for a site: its icon clipped to a rounded square, or else one letter on a
// faint rounded square. These are the tile's decisions; MarkView draws them.
struct Mark {
  static constexpr double cornerRatio = 0.22;
  static constexpr double letterRatio = 0.56;
  static constexpr double dimOpacity = 0.45;
  static constexpr double backgroundAlpha = 0.06;  // of the ink colour, behind a letter
  static constexpr double fade = 0.14;             // seconds, between the letter and the icon

  static double cornerRadius(double size) { return size * cornerRatio; }
  static double letterSize(double size) { return size * letterRatio; }
  static double opacity(bool dim) { return dim ? dimOpacity : 1.0; }
  // The first character of the text, upper-cased; a bullet when there is none.
  static std::string letterFor(std::string_view text);
  // The letter of a page's tile without an icon: the first letter of its title, else of the site's name
  // with every "www." removed, upper-cased; never a digit of an address, so pages of one site at
  // "127.0.0.1" still tell apart by their titles; a bullet when neither has one.
  static std::string siteLetter(const std::string& title, const std::optional<std::string>& host);
};

}  // namespace tolva
