#pragma once
#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tolva {

// tabs.captureVisibleTab: what a page view shows now, as a data URL.
class ExtensionTabCapture {
 public:
  enum class Format { png, jpeg };
  // done gets "data:image/png;base64,…" (or image/jpeg at the quality, 0…100), or none when the view
  // could not be drawn.
  static void capture(WebKitWebView* view, Format format, int quality,
                      std::function<void(std::optional<std::string> dataUrl)> done);
  // The data URL of a picture's encoded bytes.
  static std::string dataUrl(const std::string& mime, const unsigned char* bytes, std::size_t size);
};

}  // namespace tolva
