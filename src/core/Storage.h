#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolva {

class Defaults;

// Where the browser keeps its state, and whether this process is a test ("probe") run.
// Probe runs get their own support folder, defaults suite and website data stores.
struct Storage {
  static constexpr const char* appId = "app.tolva.browser";

  static bool isProbe();
  // The running program's file; empty when the system does not say. A build replaced under us still
  // gives its path, so what lies there now can be started.
  static std::filesystem::path program();
  // A helper program of the build, beside the program or else in the build folder; empty when neither has it.
  static std::filesystem::path helper(const std::string& name);
  static const std::optional<std::string>& probeName();  // computed once
  // The probe-name rule on a raw environment value (nullptr when unset).
  static std::string probeNameFrom(const char* raw);
  static bool measures();

  // $XDG_DATA_HOME/Tolva, or "Tolva (<probe>)" in probe runs. Not created here: writers create it.
  static const std::filesystem::path& supportFolder();
  // The folder for our own defaults suites ($XDG_CONFIG_HOME/Tolva).
  static std::filesystem::path configFolder();
  // "app.tolva.browser", or "app.tolva.browser.test[.<probe>]" in probe runs.
  static std::string suiteName(const std::optional<std::string>& probe);
  static Defaults& defaults();  // the shared suite, made once

  static std::string storeIdentifier(std::uint32_t slot);
  static std::string storeIdentifier(std::uint32_t slot, const std::optional<std::string>& probe);

  // The running build's application id differs from the release id.
  static bool isForeignBundle();

  // Moves an unreadable JSON file aside as "<name>.unreadable-<seconds>.json" in its own folder and
  // returns the new path. A second quarantine in the same second gets a unique suffix, so the unreadable
  // file is never left behind to be overwritten by the next save.
  static std::optional<std::filesystem::path> quarantine(const std::filesystem::path& file);
};

}  // namespace tolva
