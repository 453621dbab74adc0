#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tolva {

// An extension's user scripts on disk, in the "_varnel" folder of its own folder: each script wrapped into
// a content-script file named by its text (so one text is one file, never rewritten), the list the
// extension last saved ("userscripts.json") and its world configurations ("worlds.json"). Everything is
// written inside the extension's folder only; a script's "file" entries are read only from inside it.
class UserScriptFiles {
 public:
  static constexpr const char* folderName = "_varnel";
  static constexpr const char* listFile = "userscripts.json";
  static constexpr const char* worldsFile = "worlds.json";
  static constexpr const char* scriptPrefix = "us-";
  // A script file this young survives a save that no longer names it (a one-shot injection may still load it).
  static constexpr int keepSeconds = 60;

  // Failures to make the folder or write a file, in the system's words.
  struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  explicit UserScriptFiles(std::filesystem::path extensionFolder) : folder_(std::move(extensionFolder)) {}

  // The script's wrapped file, written when no file of its name exists; answers its path relative to the
  // extension's folder ("_varnel/us-<16 hex>.js"). Throws Failure.
  std::string file(const nlohmann::json& script) const;
  // The saved list as it was written; [] when there is none or it does not parse.
  nlohmann::json list() const;
  // Replaces the list, makes every script's file and removes the script files nobody uses any more (older
  // than keepSeconds). Throws Failure when the list cannot be written.
  void save(const nlohmann::json& scripts) const;
  // The stored world configurations; [] when there are none, or the file is not an array of objects.
  nlohmann::json worlds() const;
  // Replaces (moving it last) or, with "reset": true, removes the configuration of the properties' worldId.
  void configureWorld(const nlohmann::json& properties) const;

  // The wrapped text of a script: the glob check, Chrome's reduced chrome object outside the page's world,
  // then the sources, each followed by ";".
  std::string wrappedScript(const nlohmann::json& script) const;
  // "us-" + the first 8 bytes of the text's SHA-256 in hex + ".js".
  static std::string nameFor(const std::string& text);

 private:
  std::filesystem::path own() const { return folder_ / folderName; }
  void makeFolder() const;
  void writeFile(const std::filesystem::path& file, const std::string& text) const;

  std::filesystem::path folder_;
};

}  // namespace tolva
