#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

// A named group of tabs with its own session file and, unless it shares sign-ins, its own website data.
struct Space {
  std::string id;  // upper-case UUID text
  std::string name;
  long long colour = 0;
  std::optional<std::string> icon;
  std::optional<bool> sharesSignIns;
  std::optional<std::string> downloads;

  bool operator==(const Space&) const = default;

  static constexpr const char* defaultID = "00000000-0000-0000-0000-000000000001";
  static const std::array<const char*, 24> icons;
  static const std::array<const char*, 24> iconLabels;

  // Process-wide values for code without a Browser at hand.
  static std::string currentID;
  static std::set<std::string> sharedIDs;

  static Space first();  // the default first space, "Personal"
  // The shown symbol: the icon when it is one of the table, else "house" for the first space and
  // "briefcase" for any other.
  std::string symbol() const;

  nlohmann::ordered_json json() const;
  static std::optional<Space> fromJson(const nlohmann::json& j);

  // "spaces.json" in the given folder. The result always starts with the first space. A file that cannot
  // be decoded is set aside before anything can overwrite it.
  static std::vector<Space> load(const std::filesystem::path& folder);
  static void save(const std::vector<Space>& spaces, const std::filesystem::path& folder);
  static std::string nextIcon(const std::vector<Space>& spaces);

  // A fresh random UUID in upper-case text form.
  static std::string newID();
  // Strict UUID text check (8-4-4-4-12 hex digits).
  static bool isUUID(const std::string& text);
};

}  // namespace tolva
