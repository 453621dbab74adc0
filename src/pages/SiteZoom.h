#pragma once
#include <optional>
#include <string>

namespace tolva {

class Defaults;
class Page;

// Page zoom remembered per host under "zoom.<host>" in the shared defaults. Private tabs read the saved
// values but never write them.
class SiteZoom {
 public:
  static constexpr double lowest = 0.4;
  static constexpr double highest = 3.0;

  static double clamp(double zoom);
  static std::string key(const std::string& host) { return "zoom." + host; }

  // Clamps and applies a zoom the user asked for. Returns the applied value, or nullopt when the page
  // is within 0.004 of it already (nothing changes then).
  static std::optional<double> set(Page& page, double zoom, const std::string& host, bool isPrivate, Defaults& defaults);
  // Stores the zoom for the host; a zoom within 0.01 of 1 removes the entry.
  static void remember(double zoom, const std::string& host, bool isPrivate, Defaults& defaults);
  // The saved zoom of the host (1 when none), applied when the page differs. Returns what was applied.
  static std::optional<double> applySaved(Page& page, const std::string& host, Defaults& defaults);
  static double saved(const std::string& host, const Defaults& defaults);
};

}  // namespace tolva
