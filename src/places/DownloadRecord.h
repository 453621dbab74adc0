#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

// One finished download. The path is its identity.
struct DownloadRecord {
  std::string name;
  std::string from;  // host that served it, "" when none
  std::string path;
  double date = 0;   // seconds since 2001-01-01

  bool operator==(const DownloadRecord&) const = default;

  nlohmann::ordered_json json() const;  // keys in the file's order
  // nullopt unless all four keys are present with the right types.
  static std::optional<DownloadRecord> fromJson(const nlohmann::json& j);
};

}  // namespace tolva
