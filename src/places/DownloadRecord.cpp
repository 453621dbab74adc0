/*
 * Converts a finished download to and from its JSON object; a missing or mistyped key refuses the
 * whole record instead of leaving a default.
 */
#include "places/DownloadRecord.h"

namespace tolva {

nlohmann::ordered_json DownloadRecord::json() const {
  nlohmann::ordered_json j;
  j["name"] = name;
  j["from"] = from;
  j["path"] = path;
  j["date"] = date;
  return j;
}

std::optional<DownloadRecord> DownloadRecord::fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  for (const char* key : {"name", "from", "path"})
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  // is_number takes whole numbers too, which get<double> converts.
  if (!j.contains("date") || !j["date"].is_number()) return std::nullopt;
  return DownloadRecord{j["name"].get<std::string>(), j["from"].get<std::string>(), j["path"].get<std::string>(),
              j["date"].get<double>()};
}

}  // namespace tolva
