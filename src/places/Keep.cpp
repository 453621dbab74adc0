/*
 * Converts a Keep to a JSON object, its keys in insertion order, and back.
 */
#include "places/Keep.h"

namespace tolva {

nlohmann::ordered_json Keep::json() const {
  nlohmann::ordered_json j;
  j["name"] = name;
  j["from"] = from;
  j["path"] = path;
  j["date"] = date;
  return j;
}

std::optional<Keep> Keep::fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  // Presence and type are checked before any get(), so a malformed entry yields nullopt instead of
  // an exception.
  for (const char* key : {"name", "from", "path"})
    if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
  if (!j.contains("date") || !j["date"].is_number()) return std::nullopt;
  return Keep{j["name"].get<std::string>(), j["from"].get<std::string>(), j["path"].get<std::string>(),
              j["date"].get<double>()};
}

}  // namespace tolva
