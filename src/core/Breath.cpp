/*
 * Turns a time into a point of a repeating swell whose full cycle lasts twice `half`.
 */
#include "core/Breath.h"

#include <cmath>

#include "core/Easing.h"

namespace tolva {

bool Breath::growing(double seconds) {
  if (!(seconds > 0)) return true;
  return std::fmod(seconds, 2 * half) < half;
}

Breath Breath::at(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const double phase = std::fmod(seconds, 2 * half);
  // Rises from 0 to 1, then falls back: phases of half/2 and 1.5 * half both give 0.5.
  const double way = phase < half ? phase / half : (2 * half - phase) / half;
  const double e = Easing::inOut().at(way);
  return Breath{smallest + (largest - smallest) * e, faintest + (brightest - faintest) * e};
}

}  // namespace tolva
