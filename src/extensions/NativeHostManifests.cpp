/*
 * Turns a native messaging host's name and an extension's id into a program that may be run, or
 * into one of three fixed error sentences. The name is checked first, then the folders are tried
 * in the order they were given until one holds a usable manifest. That manifest alone settles the
 * answer, and a failed test on it ends the search. Nothing is cached, so each lookup reads the
 * disk again.
 */
#include "extensions/NativeHostManifests.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/JsonText.h"

namespace tolva {

namespace fs = std::filesystem;

namespace {

// The dot is missing here because validName has to judge it by its neighbours.
bool partChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// A regular file this user may run.
bool executable(const fs::path& path) {
  // stat follows links, so a link to a program passes. The file type is tested because a directory
  // can pass X_OK too.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

NativeHostManifests::NativeHostManifests(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

std::vector<fs::path> NativeHostManifests::defaultFolders(const fs::path& configHome) {
  return {configHome / "google-chrome" / "NativeMessagingHosts",
          configHome / "chromium" / "NativeMessagingHosts",
          configHome / "microsoft-edge" / "NativeMessagingHosts",
          configHome / "BraveSoftware" / "Brave-Browser" / "NativeMessagingHosts",
          "/etc/opt/chrome/native-messaging-hosts",
          "/etc/chromium/native-messaging-hosts",
          "/etc/opt/edge/native-messaging-hosts"};
}

std::vector<fs::path> NativeHostManifests::defaultFolders() { return defaultFolders(g_get_user_config_dir()); }

bool NativeHostManifests::validName(std::string_view name) {
  // With both ends settled here, the loop only has to catch doubled dots: "com.example.host"
  // passes, "com..host" does not.
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  char previous = 0;
  for (char c : name) {
    if (c == '.') {
      if (previous == '.') return false;
    } else if (!partChar(c)) {
      return false;
    }
    previous = c;
  }
  return true;
}

std::string NativeHostManifests::originOf(const std::string& extensionId) {
  return "chrome-extension://" + extensionId + "/";
}

NativeHostManifests::Found NativeHostManifests::find(const std::string& name, const std::string& extensionId) const {
  // This has to come before any path is built: a valid name has no slash, so the manifest is
  // looked up directly in the folder.
  if (!validName(name)) return {{}, {}, invalidName};
  for (const auto& folder : folders_) {
    // A regular file of a sane size only: a FIFO or a device in its place must not hold the call.
    const auto text = AtomicFile::read(folder / (name + ".json"), manifestLimit);
    if (!text) continue;
    auto manifest = JsonText::parse(*text);
    if (!manifest.is_object() || !manifest.contains("path") || !manifest["path"].is_string()) continue;
    // The first usable manifest decides; later folders are not asked.
    const std::string origin = originOf(extensionId);
    // A missing or malformed list leaves this false, which means forbidden. The whole origin must
    // match, closing slash included.
    bool allowed = false;
    if (manifest.contains("allowed_origins") && manifest["allowed_origins"].is_array())
      for (const auto& entry : manifest["allowed_origins"])
        if (entry.is_string() && entry.get<std::string>() == origin) allowed = true;
    if (!allowed) return {{}, {}, forbidden};
    // A manifest without a type is accepted.
    if (manifest.contains("type") && manifest["type"] != "stdio") return {{}, {}, notFound};
    // On Linux the program is named by an absolute path, as Chromium-family browsers require.
    fs::path program = manifest["path"].get<std::string>();
    if (program.empty() || program.is_relative()) return {{}, {}, notFound};
    program = program.lexically_normal();
    if (!executable(program)) return {{}, {}, notFound};
    return {program, program.parent_path(), {}};
  }
  return {{}, {}, notFound};
}

}  // namespace tolva
