#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolva::test {

// What a virtual display's screen shows in a rectangle, read back from the X server: the colours a person
// sees, popups included, whatever the program says it drew.
struct ScreenGrab {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> pixels;  // row by row

  // The rectangle of the screen of the display (":N"); none when it cannot be read.
  static std::optional<ScreenGrab> take(const std::string& display, int x, int y, int width, int height);
  const std::array<std::uint8_t, 3>& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // How many pixels are near the colour (each channel within the tolerance).
  std::size_t count(std::array<std::uint8_t, 3> colour, int tolerance = 24) const;
  // Writes it as a PNG, for a person to look at.
  bool save(const std::filesystem::path& file) const;
};

}  // namespace tolva::test
