#pragma once
#include <optional>
#include <string>

namespace tolva {

// A camera or microphone question and where its answer is remembered.
struct CaptureChoice {
  enum class Kind { camera = 0, microphone = 1, both = 2 };

  // The question on screen.
  struct Ask {
    std::string host;   // shown to the user; "This page" without one
    std::string wants;  // "camera", "microphone", "camera and microphone"
    friend bool operator==(const Ask&, const Ask&) = default;
  };

  // The defaults key of an origin's answer: "capture." + scheme://host:port + "|" + kind. An origin
  // without a host (data, file, blob pages) has no key: such pages are asked every time.
  static std::optional<std::string> key(const std::string& scheme, const std::string& host, unsigned port,
                                        Kind kind);
  // The same for a page address (the port defaults by scheme).
  static std::optional<std::string> keyFor(const std::string& url, Kind kind);
  static std::string wants(Kind kind);
  // The defaults key prefix every remembered answer starts with.
  static constexpr const char* prefix = "capture.";
};

}  // namespace tolva
