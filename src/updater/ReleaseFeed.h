#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "updater/Release.h"

namespace tolva {

// The release feed: one JSON object naming the newest build, with a detached signature beside it. This
// is the one place that reads it.
struct ReleaseFeed {
  // What the addresses in a feed must satisfy: the feed's own host, and https unless a test run serves
  // the feed itself over plain http.
  struct Rules {
    std::string feedHost;
    bool allowHttp = false;
  };

  static constexpr const char* defaultAddress = "https://tolva.app/appcast.json";

  // The release the document describes; nothing when it is not an object, is empty, or any required key
  // is missing or breaks its rule.
  static std::optional<Release> parse(std::string_view body, const Rules& rules);
  // An optional sign, then one or more digits and nothing else, fitting 64 bits.
  static std::optional<std::int64_t> buildFromText(std::string_view text);
  // A string that parses as an absolute address with the allowed scheme on the feed's host.
  static std::optional<std::string> validatedAddress(const nlohmann::json* value, const Rules& rules);
  // The host of an address, empty when it has none or does not parse.
  static std::string hostOf(const std::string& address);
  // Whether a release needing `minimum` runs on a system at `system` (major, minor, patch).
  static bool runsOn(const std::optional<std::string>& minimum, const std::array<std::int64_t, 3>& system);
  // This system's C library version: what a build of ours needs at least.
  static std::array<std::int64_t, 3> systemVersion();
};

}  // namespace tolva
