/*
 * Holds keyed JSON values in memory and mirrors them to one file. The constructor loads the file
 * once and reads are served from memory; set, and a remove that finds its key, save the whole
 * object and then emit changed. Typed reads refuse a value of another kind, while converting reads
 * fall back to false or 0.
 */
#include "core/Defaults.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/AtomicFile.h"
#include "core/Storage.h"
#include "core/WriteFailures.h"

namespace tolva {

namespace {
// Settings are a few hundred keys; anything near this is not ours.
constexpr std::size_t settingsLimit = std::size_t(16) << 20;
}  // namespace

Defaults::Defaults(std::filesystem::path file) : file_(std::move(file)) { load(); }

void Defaults::load() {
  auto loaded = AtomicFile::loadJson(file_, settingsLimit);
  // values_ stays the empty object here, so reads and later writes work without a loaded file.
  if (!loaded) return;
  if (loaded->is_object()) values_ = std::move(*loaded);
  // Any other JSON is still someone's file: kept aside like an unreadable one, not overwritten.
  else Storage::quarantine(file_);
}

void Defaults::save() const {
  auto written = AtomicFile::write(file_, values_.dump(1));
  // A failed write is only reported. The new value stays in memory and goes out with the next
  // save.
  if (!written) WriteFailures::shared().report(Store::settings, file_, written.error().message);
}

std::optional<nlohmann::json> Defaults::object(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

bool Defaults::has(const std::string& key) const { return values_.contains(key); }

std::vector<std::string> Defaults::keys() const {
  std::vector<std::string> out;
  for (auto it = values_.begin(); it != values_.end(); ++it) out.push_back(it.key());
  return out;
}

void Defaults::set(const std::string& key, nlohmann::json value) {
  values_[key] = std::move(value);
  save();
  // Comes after the change, so a listener that reads the key sees the new value. It is sent even
  // when the value equals the old one.
  changed.emit(key);
}

void Defaults::remove(const std::string& key) {
  // A missing key causes neither a write nor a signal.
  if (values_.erase(key) == 0) return;
  save();
  changed.emit(key);
}

std::optional<bool> Defaults::boolean(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

std::optional<double> Defaults::number(const std::string& key) const {
  auto it = values_.find(key);
  // JSON booleans are not numbers here: a stored true gives nullopt, though doubleValue turns it
  // into 1.
  if (it == values_.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> Defaults::string(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::vector<std::string>> Defaults::strings(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : *it) {
    // One element of another kind voids the whole list: ["a", 1] gives nullopt, while [] gives an
    // empty list.
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

bool Defaults::boolValue(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    if (s == "yes" || s == "true") return true;
    // atoi reads leading digits and gives 0 without them: "1" and "2x" are true, "0.5" and "on"
    // are false.
    return std::atoi(s.c_str()) != 0;
  }
  return false;
}

double Defaults::doubleValue(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  // Takes the leading number, so "1.5px" gives 1.5 and a text without one gives 0.
  if (it->is_string()) return std::atof(it->get<std::string>().c_str());
  return 0;
}

}  // namespace tolva
