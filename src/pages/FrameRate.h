#pragma once

typedef struct _WebKitSettings WebKitSettings;

namespace tolva {

// The "pages.120" switch: with it on, pages may draw faster than about 60 frames a second, by turning off
// the engine's preference for updates near 60 per second in each page's settings. An engine without that
// feature leaves everything as it is.
class FrameRate {
 public:
  static constexpr const char* feature = "PreferPageRenderingUpdatesNear60FPSEnabled";

  // The settings of a page being built: with the switch on, the feature goes off on them.
  static void prepare(WebKitSettings* settings);
  // The switch changed; `previous` is its value before. Off again restores exactly the settings changed.
  static void apply(bool previous);
  static bool available();
  // Whether the feature is still on for these settings (true when the engine lacks it).
  static bool nearSixty(WebKitSettings* settings);
};

}  // namespace tolva
