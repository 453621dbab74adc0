#pragma once
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

class Defaults;

// The permissions the browser itself grants extensions at run time, for the namespaces it answers on
// the engine's behalf: per extension a sorted list under "extensions.granted.<id>" in the defaults (the
// manager removes it with the extension). The engine's own grants are kept by the engine.
class ExtensionGrants {
 public:
  explicit ExtensionGrants(Defaults& store) : store_(store) {}

  static std::string keyFor(const std::string& id) { return "extensions.granted." + id; }
  // Granted without asking the person: nothing they open reaches the person's data.
  static const std::set<std::string>& withoutQuestion();
  // The string elements of a manifest list ("permissions", "optional_permissions"); empty when absent.
  static std::vector<std::string> manifestList(const nlohmann::json& manifest, const char* key);

  // The stored list as it is; empty when missing or not a list of texts.
  std::vector<std::string> list(const std::string& id) const;
  // What the extension holds: its manifest's "permissions" and the stored list.
  std::set<std::string> granted(const std::string& id, const nlohmann::json& manifest) const;
  // Adds names: the stored list becomes the sorted union, each name once.
  void grant(const std::vector<std::string>& names, const std::string& id);
  // Takes names out of the stored list, keeping the order of the rest; stores it also when unchanged.
  void remove(const std::set<std::string>& names, const std::string& id);

 private:
  Defaults& store_;
};

}  // namespace tolva
