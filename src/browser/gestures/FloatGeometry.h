#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// Where the floating video panel goes and how it changes size. Screen coordinates with y growing
// downwards (as X11 and GDK count), so "top" is the smaller y.
class FloatGeometry {
 public:
  struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
  };
  struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };

  static constexpr double defaultWidth = 440, defaultHeight = 247;
  static constexpr double margin = 24;  // from the visible frame's bottom-right corner
  static constexpr double minWidth = 260, minHeight = 146;
  static constexpr double grip = 22;    // the resize square in the lower-right corner
  static constexpr double inset = 12;   // throw targets from the visible frame's edges
  static constexpr double widestShare = 0.85;
  static constexpr double widestWithoutScreen = 1360;
  static constexpr double cornerRadius = 14;

  // The first frame without a saved one: the default size at the bottom-right of the visible frame.
  static Rect defaultFrame(const std::optional<Rect>& visible);
  // The saved frame, unless it lies mostly off every screen (no screen's visible frame holds more than
  // 60 % of it) or is 100 wide or less.
  static std::optional<Rect> savedFrame(const std::string& text, const std::vector<Rect>& visibleFrames);
  static std::string frameText(const Rect& frame);
  static std::optional<Rect> parseFrame(const std::string& text);

  // In the view's own coordinates (y down): the lower-right grip square.
  static bool inGrip(double x, double y, double viewWidth, double viewHeight);
  // The widest the panel may get: a share of the main screen's visible width.
  static double widthLimit(const std::optional<double>& mainVisibleWidth);
  // The frame at a new width with the aspect ratio of `from`, clamped to [minWidth, limit]. Without an
  // anchor the top-left corner stays; with one, that point keeps its relative place in the frame.
  static Rect resized(double width, const Rect& from, const std::optional<Point>& anchor, double limit);
  // Where a throw goes: x and y are the flick's direction with y positive upwards.
  static Point tossTarget(double x, double y, const Rect& visible, const Rect& frame);
  // A critically damped spring from 0 to 1 over the glide's 0.6 s.
  static double glideProgress(double seconds);
  static constexpr double glideSeconds = 0.6;
};

}  // namespace tolva
