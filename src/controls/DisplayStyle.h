#pragma once
#include <filesystem>

namespace tolva {

// A style sheet put on the default display once for the life of the program. Sheets are told apart by
// their text's address (a static string) or by their file; without a display yet, nothing is installed
// and a later call tries again.
struct DisplayStyle {
  // Above the palette's own sheet, so a control's rule wins over a general one.
  static constexpr int overPalette = 1;

  static void install(const char* css, int above = 0);
  // A sheet that fails to load leaves the program unstyled but working.
  static void install(const std::filesystem::path& file, int above = 0);
};

}  // namespace tolva
