#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva {

class Defaults;

// The browser settings each extension changed through Chrome's settings interfaces, kept per extension
// in the defaults under "extensions.settings.<id>" (absent while it changes nothing), and which
// extension has taken password saving over.
class ExtensionSettingOverrides {
 public:
  static constexpr const char* passwordSaving = "privacy.services.passwordSavingEnabled";
  // The most one extension's overrides may take, written as JSON: the defaults file is shared and written
  // whole on every change, so an extension cannot make it grow without bound.
  static constexpr std::size_t maxBytes = 16 * 1024;

  explicit ExtensionSettingOverrides(Defaults& store) : store_(store) {}

  static std::string keyFor(const std::string& id) { return "extensions.settings." + id; }
  // The overrides of the extension; an empty object when there are none.
  nlohmann::json settings(const std::string& id) const;
  // Replaces them whole; an empty object (or anything but an object) removes the key. Null values are
  // dropped: a setting set to nothing is a setting not overridden. False, with nothing stored, when they
  // would take more than maxBytes.
  bool setSettings(const nlohmann::json& settings, const std::string& id);

  struct Candidate {
    std::string id;
    std::string name;
    bool enabled = true;
  };
  // The name of the first enabled extension, in the order given, that set password saving to false.
  std::optional<std::string> passwordSavingOwner(const std::vector<Candidate>& installed) const;

 private:
  Defaults& store_;
};

}  // namespace tolva
