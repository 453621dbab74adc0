#pragma once
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

class Bench;

// The "film" command: draws the main window's top-left corner (where the tab list and the window buttons
// are) frame by frame while the folded list slides in or out, noting for every frame the time and the
// window buttons' offset, and writes the frames as numbered PNG files. Each frame also notes the other
// motions of the window as they stand (the folded list, the space slide, the capsule's glow, the offers'
// entrance, the settings panel's coming and going, the welcome's fading out), the action "swipe" slides
// the tab list on to the next space, "settings" opens or closes the settings and "welcome" the welcome.
struct BenchFilm {
  using Reply = std::function<void(const nlohmann::json&)>;

  static constexpr int defaultFrames = 14;
  static constexpr double defaultEvery = 0.03;
  static constexpr double regionWidth = 380;
  static constexpr double regionHeight = 460;
  // The travel of the "swipe" action's gesture, well past either list's threshold.
  static constexpr double swipeTravel = 120;

  static void film(Bench&, const nlohmann::json& request, const Reply& reply);

  // "frames" clamped to 1…60 (14 unless a whole number) and "every" to 0.01…0.5 s (0.03 unless a number).
  static int frames(const nlohmann::json& request);
  static double every(const nlohmann::json& request);
  // The file of frame k: the path followed by "-%02d.png".
  static std::string frameFile(const std::string& path, int k);
};

}  // namespace tolva
