#pragma once
#include <string>
#include <string_view>

namespace tolva {

// Who extensions are told they run on: Chrome of this version, on the system the browser really runs on.
// The shim tells scripts the same user agent, so what a worker reads and what its requests send agree.
class ChromeIdentity {
 public:
  static constexpr const char* version = "140.0.0.0";

  // WebKit's own user agent made Chrome's: its " Version/…" part and everything after it and a trailing
  // " Safari/…" go, " Chrome/<version> Safari/537.36" comes; one that names Chrome already stays.
  static std::string userAgent(std::string_view webkit);
};

}  // namespace tolva
