/*
 * Computes frames for the floating video panel from plain numbers, without any state or window. A
 * saved frame passes through parseFrame and savedFrame, with defaultFrame as the placement when
 * none is saved; resized, tossTarget and glideProgress serve the panel's later changes of size and
 * place.
 */
#include "browser/gestures/FloatGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace tolva {

FloatGeometry::Rect FloatGeometry::defaultFrame(const std::optional<Rect>& visible) {
  // On a visible frame of 1920 by 1080 at the origin the panel starts at x 1456, y 809.
  const Rect v = visible.value_or(Rect{});
  return {v.right() - defaultWidth - margin, v.bottom() - defaultHeight - margin, defaultWidth, defaultHeight};
}

std::optional<FloatGeometry::Rect> FloatGeometry::savedFrame(const std::string& text,
                                                             const std::vector<Rect>& visibleFrames) {
  auto r = parseFrame(text);
  if (!r) return std::nullopt;
  const double area = r->width * r->height;
  for (const Rect& v : visibleFrames) {
    const double w = std::min(r->right(), v.right()) - std::max(r->x, v.x);
    const double h = std::min(r->bottom(), v.bottom()) - std::max(r->y, v.y);
    if (w <= 0 || h <= 0) continue;
    // A 400 by 200 frame has an area of 80000, so a screen must show more than 48000 of it: 250 by
    // 200 is enough, 200 by 200 is not.
    if (w * h > 0.6 * area) {
      if (r->width > 100) return r;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string FloatGeometry::frameText(const Rect& frame) {
  // %g keeps six significant digits, so 1234.567 is stored as 1234.57.
  char text[128];
  std::snprintf(text, sizeof text, "%g %g %g %g", frame.x, frame.y, frame.width, frame.height);
  return text;
}

std::optional<FloatGeometry::Rect> FloatGeometry::parseFrame(const std::string& text) {
  std::istringstream in(text);
  Rect r;
  if (!(in >> r.x >> r.y >> r.width >> r.height)) return std::nullopt;
  for (double value : {r.x, r.y, r.width, r.height})
    if (!std::isfinite(value)) return std::nullopt;
  // resized divides by the width and height, so an empty or negative size is refused here.
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  return r;
}

bool FloatGeometry::inGrip(double x, double y, double viewWidth, double viewHeight) {
  return x > viewWidth - grip && y > viewHeight - grip;
}

double FloatGeometry::widthLimit(const std::optional<double>& mainVisibleWidth) {
  return mainVisibleWidth ? widestShare * *mainVisibleWidth : widestWithoutScreen;
}

FloatGeometry::Rect FloatGeometry::resized(double width, const Rect& from, const std::optional<Point>& anchor,
                                           double limit) {
  if (from.width <= 0) return from;
  // The minimum wins over a smaller limit: with a limit of 200 the width is still 260.
  const double w = std::min(std::max(minWidth, width), std::max(minWidth, limit));
  const double h = from.height * w / from.width;
  if (!anchor) return {from.x, from.y, w, h};
  // Growing a 400 by 200 frame at (100, 100) to 800 wide around (300, 150) gives (-100, 50): the
  // anchor stays halfway across and a quarter down.
  return {anchor->x - w * (anchor->x - from.x) / from.width, anchor->y - h * (anchor->y - from.y) / from.height, w, h};
}

FloatGeometry::Point FloatGeometry::tossTarget(double x, double y, const Rect& visible, const Rect& frame) {
  const double left = visible.x + inset, right = visible.right() - inset - frame.width;
  const double top = visible.y + inset, bottom = visible.bottom() - inset - frame.height;
  // The flick's y points up while screen y grows down, so a positive y picks the smaller
  // coordinate.
  Point target{x > 0 ? right : left, y > 0 ? top : bottom};
  const double larger = std::max(std::abs(x), std::abs(y)), smaller = std::min(std::abs(x), std::abs(y));
  // A flick of (100, 30) counts as sideways, since 40 is more than 30; (100, 50) goes to the
  // corner it points at.
  if (0.4 * larger > smaller) {
    // Mostly along one axis: the other keeps the panel's half of the screen.
    const double centreX = frame.x + frame.width / 2, centreY = frame.y + frame.height / 2;
    const double middleX = visible.x + visible.width / 2, middleY = visible.y + visible.height / 2;
    if (std::abs(y) <= std::abs(x)) target.y = centreY < middleY ? top : bottom;
    else target.x = centreX > middleX ? right : left;
  }
  return target;
}

double FloatGeometry::glideProgress(double t) {
  if (t > glideSeconds) return 1;
  // The curve reaches about 0.9988 at 0.6 s, so the step to exactly 1 after that is too small to
  // notice.
  return 1 - (1 + 15 * t) * std::exp(-15 * t);
}

}  // namespace tolva
