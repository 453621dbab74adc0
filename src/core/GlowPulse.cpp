/*
 * Folds elapsed seconds into a 5.2 s cycle, so a pose depends on the time alone and nothing is
 * kept between calls.
 */
#include "core/GlowPulse.h"

#include <cmath>

#include "core/Easing.h"

namespace tolva {

bool GlowPulse::growing(double seconds) {
  if (!(seconds > 0)) return true;
  return std::fmod(seconds, 2 * half) < half;
}

GlowPulse GlowPulse::at(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const double phase = std::fmod(seconds, 2 * half);
  // At 3.9 s this is (5.2 - 3.9) / 2.6 = 0.5, halfway back.
  const double way = phase < half ? phase / half : (2 * half - phase) / half;
  const double e = Easing::inOut().at(way);
  return GlowPulse{smallest + (largest - smallest) * e, faintest + (brightest - faintest) * e};
}

}  // namespace tolva
