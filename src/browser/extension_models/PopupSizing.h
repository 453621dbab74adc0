#pragma once
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace tolva {

// The size of an extension's action popup in points, and the rules that keep it sane: a page measures
// itself, the popup follows within fixed bounds, and late re-measurements only ever let it grow.
struct PopupSize {
  double width = 0;
  double height = 0;
  bool operator==(const PopupSize&) const = default;
};

struct PopupSizing {
  static constexpr double smallest = 25;
  static constexpr double widest = 800;
  static constexpr double tallest = 600;
  // The first popup of an extension in a run opens at this size, before its page is measured.
  static constexpr PopupSize first{360, 240};
  // How often the page is measured again while it builds itself, how many times, and how many of those
  // are full measurements before only growing is allowed.
  static constexpr double remeasureEvery = 0.25;
  static constexpr int remeasureFires = 25;
  static constexpr int fullRemeasures = 8;
  // After that, how often an open popup looks whether its page has grown.
  static constexpr double followEvery = 0.5;
  // Measuring starts this late when the page never says it loaded; the page shows this late at worst.
  static constexpr double measureFallback = 3.0;
  static constexpr double revealFallback = 5.0;

  // Rounded up and held within the bounds.
  static PopupSize clamp(double width, double height);
  // A measuring script's answer: exactly two finite numbers, clamped; none for anything else.
  static std::optional<PopupSize> measured(const nlohmann::json& answer);
  // Whether a new size is worth a resize: either side moved by more than the tolerance.
  static bool differs(PopupSize now, PopupSize next, double tolerance);
  // The grow probe's answer (wanted width, overflowing height; 0 asks for nothing): the larger size within
  // the bounds, or none when nothing grows or the answer is not two numbers.
  static std::optional<PopupSize> grown(PopupSize now, const nlohmann::json& answer);
  // The script that measures the page (an array [width, height], or null without a root element), and
  // the cheaper probe used once the popup may only grow.
  static const char* measureScript();
  static const char* growScript();
};

}  // namespace tolva
