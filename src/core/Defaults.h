#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

namespace tolva {

// A defaults suite: a JSON object of keys and typed values in one file, written whole and atomically
// on every change. Value types are kept, so readers can tell a stored boolean from a text.
class Defaults {
 public:
  explicit Defaults(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }

  std::optional<nlohmann::json> object(const std::string& key) const;
  bool has(const std::string& key) const;
  std::vector<std::string> keys() const;
  void set(const std::string& key, nlohmann::json value);
  void remove(const std::string& key);

  // Typed reads: nullopt when the key is missing or holds another kind of value.
  std::optional<bool> boolean(const std::string& key) const;
  std::optional<double> number(const std::string& key) const;  // integers and floats
  std::optional<std::string> string(const std::string& key) const;
  std::optional<std::vector<std::string>> strings(const std::string& key) const;

  // Converting reads, like a platform defaults object: a boolean from booleans, numbers and the texts
  // "yes"/"true"/"1" (any case), off otherwise; a number from numbers and numeric texts.
  bool boolValue(const std::string& key) const;
  double doubleValue(const std::string& key) const;

  sigc::signal<void(const std::string&)> changed;

 private:
  void load();
  void save() const;

  std::filesystem::path file_;
  nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace tolva
