#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/Look.h"

namespace tolva {

// The shared colours, animations and the style sheet generated from them. Each colour has a light and a
// dark triple; the style sheet is generated for one of the two and swapped when the appearance changes.
struct Palette {
  struct Tone {
    const char* name;  // the CSS colour name: "base" becomes @tolva_base
    std::array<double, 3> light;
    std::array<double, 3> dark;
  };
  static const std::vector<Tone>& tones();
  static std::array<double, 3> resolve(const std::string& name, bool dark);

  static constexpr double fade = 0.14;        // ease-out seconds
  static constexpr double spring = 0.34;      // response seconds, damping 0.82
  static constexpr double springQuick = 0.30; // response seconds, damping 0.86

  // The whole application style sheet for one appearance.
  static std::string css(bool dark);
  // "#rrggbb" of a triple.
  static std::string hex(const std::array<double, 3>& rgb);
  // Horizontal offset of the refusal shake at travel t in 0…1.
  static double shake(double travel);
  // Whether a look asks for dark given the system's preference.
  static bool wantsDark(Look look, bool systemDark) {
    return look == Look::dark || (look == Look::system && systemDark);
  }
};

}  // namespace tolva
