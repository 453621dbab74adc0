/*
 * Keeps the list of spaces as a JSON array in "spaces.json" and supplies the ids and icons for new
 * ones. Loading checks every entry through fromJson and accepts the file whole or not at all, then
 * puts the first space at the front; saving writes the entire list again through json(). Since a
 * save replaces the file, a list that failed to decode has to be moved away during the load.
 */
#include "core/Space.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "core/AtomicFile.h"
#include "core/Storage.h"
#include "core/WriteFailures.h"

namespace tolva {

// The order matters: nextIcon offers the first free entry.
const std::array<const char*, 24> Space::icons = {
    "briefcase", "building.2", "desktopcomputer", "laptopcomputer", "chevron.left.forwardslash.chevron.right",
    "terminal", "sparkles", "brain.head.profile", "lightbulb", "gamecontroller", "beach.umbrella",
    "cup.and.saucer", "music.note", "film", "paintpalette", "camera", "house", "book", "graduationcap",
    "cart", "airplane", "dumbbell", "leaf", "heart"};

// Label i names icon i, so both tables must change together.
const std::array<const char*, 24> Space::iconLabels = {
    "Work", "Office", "Desktop", "Laptop", "Code", "Terminal", "AI", "Thinking", "Ideas", "Games", "Leisure",
    "Café", "Music", "Film", "Art", "Photos", "Home", "Reading", "Studies", "Shopping", "Travel", "Sport",
    "Nature", "Personal"};

std::string Space::currentID = Space::defaultID;
std::set<std::string> Space::sharedIDs;

Space Space::first() { return Space{defaultID, "Personal", 0, std::nullopt, std::nullopt, std::nullopt}; }

// An icon outside the table stays stored and json() writes it back; only the shown symbol falls
// back.
std::string Space::symbol() const {
  if (icon && std::find_if(icons.begin(), icons.end(), [&](const char* s) { return *icon == s; }) != icons.end())
    return *icon;
  return id == defaultID ? "house" : "briefcase";
}

// Unset options are left out, which fromJson reads as none; the ordered type keeps the keys in
// this order.
nlohmann::ordered_json Space::json() const {
  nlohmann::ordered_json j;
  j["id"] = id;
  j["name"] = name;
  j["colour"] = colour;
  if (icon) j["icon"] = *icon;
  if (sharesSignIns) j["sharesSignIns"] = *sharesSignIns;
  if (downloads) j["downloads"] = *downloads;
  return j;
}

std::optional<Space> Space::fromJson(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  // Looking up a missing key with [] on a const json is undefined, so a contains check precedes
  // each lookup.
  if (!j.contains("id") || !j["id"].is_string() || !isUUID(j["id"].get<std::string>())) return std::nullopt;
  if (!j.contains("name") || !j["name"].is_string()) return std::nullopt;
  if (!j.contains("colour") || !j["colour"].is_number_integer()) return std::nullopt;
  Space s;
  s.id = j["id"].get<std::string>();
  // isUUID accepts either case. Upper case matches newID and the id in session file names, so one
  // UUID has one spelling.
  std::transform(s.id.begin(), s.id.end(), s.id.begin(), [](unsigned char c) { return std::toupper(c); });
  s.name = j["name"].get<std::string>();
  s.colour = j["colour"].get<long long>();
  auto optionalString = [&](const char* key, std::optional<std::string>& out) {
    if (!j.contains(key) || j[key].is_null()) return true;
    if (!j[key].is_string()) return false;
    out = j[key].get<std::string>();
    return true;
  };
  if (!optionalString("icon", s.icon) || !optionalString("downloads", s.downloads)) return std::nullopt;
  if (j.contains("sharesSignIns") && !j["sharesSignIns"].is_null()) {
    if (!j["sharesSignIns"].is_boolean()) return std::nullopt;
    s.sharesSignIns = j["sharesSignIns"].get<bool>();
  }
  return s;
}

std::vector<Space> Space::load(const std::filesystem::path& folder) {
  auto file = folder / "spaces.json";
  std::vector<Space> stored;
  if (auto parsed = AtomicFile::loadJson(file)) {
    bool whole = parsed->is_array();
    if (whole) {
      // One bad entry rejects the whole list, including the spaces already read before it.
      for (const auto& item : *parsed) {
        auto space = fromJson(item);
        if (!space) {
          whole = false;
          break;
        }
        stored.push_back(std::move(*space));
      }
    }
    if (!whole) {
      // Every other space and its data would be lost at the next save: keep the file aside.
      stored.clear();
      Storage::quarantine(file);
    }
  }
  std::vector<Space> out;
  auto it = std::find_if(stored.begin(), stored.end(), [](const Space& s) { return s.id == defaultID; });
  // The first space leads wherever the file had it, and is made up when absent. Later entries with
  // its id are dropped; the others keep their order.
  out.push_back(it != stored.end() ? *it : first());
  for (const auto& s : stored)
    if (s.id != defaultID) out.push_back(s);
  return out;
}

void Space::save(const std::vector<Space>& spaces, const std::filesystem::path& folder) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& s : spaces) array.push_back(s.json());
  auto written = AtomicFile::write(folder / "spaces.json", array.dump());
  if (!written) WriteFailures::shared().report(Store::spaces, folder / "spaces.json", written.error().message);
}

// Counts shown symbols, not stored icons: a first space without an icon occupies "house", so the
// next space gets "briefcase" and the one after it "building.2". Once all 24 are taken,
// "briefcase" repeats.
std::string Space::nextIcon(const std::vector<Space>& spaces) {
  std::set<std::string> used;
  for (const auto& s : spaces) used.insert(s.symbol());
  for (const char* icon : icons)
    if (!used.count(icon)) return icon;
  return "briefcase";
}

std::string Space::newID() {
  char* uuid = g_uuid_string_random();
  std::string out = uuid;
  g_free(uuid);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

// Checks the form only, not the version digits, so defaultID passes too.
bool Space::isUUID(const std::string& text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace tolva
