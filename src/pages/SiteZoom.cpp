/*
 * Keeps a page's zoom and its host's saved value in step: set applies a user's choice and
 * remembers it, applySaved reads it back for a later page. Both leave the page alone when the
 * clamped value is within 0.004 of its zoom, so they report only real changes.
 */
#include "pages/SiteZoom.h"

#include <algorithm>
#include <cmath>

#include "core/Defaults.h"
#include "pages/Page.h"

namespace tolva {

double SiteZoom::clamp(double zoom) {
  // std::clamp would let NaN through, since its comparisons with NaN are false; infinities also
  // become 1 here, not a limit.
  if (!std::isfinite(zoom)) return 1.0;
  return std::clamp(zoom, lowest, highest);
}

std::optional<double> SiteZoom::set(Page& page, double zoom, const std::string& host, bool isPrivate, Defaults& defaults) {
  double value = clamp(zoom);
  if (std::fabs(value - page.zoom()) <= 0.004) return std::nullopt;
  page.setZoom(value);
  remember(value, host, isPrivate, defaults);
  return value;
}

void SiteZoom::remember(double zoom, const std::string& host, bool isPrivate, Defaults& defaults) {
  if (host.empty() || isPrivate) return;
  if (std::fabs(zoom - 1.0) >= 0.01) defaults.set(key(host), zoom);
  else defaults.remove(key(host));
}

double SiteZoom::saved(const std::string& host, const Defaults& defaults) {
  auto value = defaults.number(key(host));
  // A stored value outside the range (edited by hand, or corrupt) is held to it rather than applied.
  return value ? clamp(*value) : 1.0;
}

std::optional<double> SiteZoom::applySaved(Page& page, const std::string& host, Defaults& defaults) {
  if (host.empty()) return std::nullopt;
  double value = saved(host, defaults);
  if (std::fabs(value - page.zoom()) <= 0.004) return std::nullopt;
  page.setZoom(value);
  return value;
}

}  // namespace tolva
