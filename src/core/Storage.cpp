/*
 * Works out where the program runs from and which folders, settings and store identifiers belong
 * to this run. A probe run gets a name, and that name goes into the support folder and the
 * settings file, so a probe does not write over the normal run's files. The name, the folder and
 * the settings object are fixed at first use, so later changes to the environment do not reach
 * them.
 */
#include "core/Storage.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "TolvaPaths.h"
#include "core/Defaults.h"

namespace fs = std::filesystem;

namespace tolva {

std::filesystem::path Storage::program() {
  std::error_code ec;
  std::string path = fs::read_symlink("/proc/self/exe", ec).string();
  if (ec) return {};
  // Linux adds this to the link's text once the running file is unlinked, for instance when it is
  // replaced; the path without it still leads to the folder.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::filesystem::path Storage::helper(const std::string& name) {
  std::error_code ec;
  const auto exe = program();
  // The copy beside the executable wins over the one in the build folder.
  for (const auto& place : {exe.empty() ? fs::path() : exe.parent_path() / name, fs::path(TOLVA_BINARY_DIR) / name})
    if (!place.empty() && fs::is_regular_file(place, ec)) return place;
  return {};
}

// The variable counts even when empty. A path through "/.build/" is enough without it, and the
// name is then "test".
bool Storage::isProbe() {
  if (std::getenv("TOLVA_PROBE") != nullptr) return true;
  auto exe = Storage::program().string();
  return !exe.empty() && exe.find("/.build/") != std::string::npos;
}

// "My_Probe 2" becomes "myprobe2"; null, "1" or text with nothing usable becomes "test". No slash
// or dot survives, so the name is fit for a file name.
std::string Storage::probeNameFrom(const char* raw) {
  std::string kept;
  for (const char* c = raw ? raw : ""; *c; ++c) {
    unsigned char ch = static_cast<unsigned char>(*c);
    if (ch >= 0x80) continue;
    ch = static_cast<unsigned char>(std::tolower(ch));
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-') kept.push_back(static_cast<char>(ch));
  }
  if (kept.empty() || kept == "1" || kept == "test") return "test";
  return kept;
}

const std::optional<std::string>& Storage::probeName() {
  static const std::optional<std::string> name = []() -> std::optional<std::string> {
    if (!isProbe()) return std::nullopt;
    return probeNameFrom(std::getenv("TOLVA_PROBE"));
  }();
  return name;
}

bool Storage::measures() { return isProbe() && std::getenv("TOLVA_MEASURE") != nullptr; }

const fs::path& Storage::supportFolder() {
  static const fs::path folder = [] {
    const auto& probe = probeName();
    std::string name = probe ? "Tolva (" + *probe + ")" : "Tolva";
    return fs::path(g_get_user_data_dir()) / name;
  }();
  return folder;
}

// Probes share this folder; suiteName keeps their settings files apart.
fs::path Storage::configFolder() { return fs::path(g_get_user_config_dir()) / "Tolva"; }

std::string Storage::suiteName(const std::optional<std::string>& probe) {
  if (!probe) return appId;
  if (*probe == "test") return std::string(appId) + ".test";
  return std::string(appId) + ".test." + *probe;
}

Defaults& Storage::defaults() {
  static Defaults shared(configFolder() / (suiteName(probeName()) + ".json"));
  return shared;
}

std::string Storage::storeIdentifier(std::uint32_t slot) { return storeIdentifier(slot, probeName()); }

std::string Storage::storeIdentifier(std::uint32_t slot, const std::optional<std::string>& probe) {
  // A 32-bit FNV-1a hash gives a name the same identifier in every run, which std::hash does not
  // promise. With no probe or "test" it stays 0, so slot 1 gives
  // 5E4C0000-0000-4000-8000-000000000001.
  std::uint32_t hash = 0;
  if (probe && *probe != "test") {
    hash = 2166136261u;
    for (unsigned char byte : *probe) {
      hash ^= byte;
      hash *= 16777619u;
    }
  }
  char text[40];
  std::snprintf(text, sizeof text, "5E4C%04X-%04X-4000-8000-%012X", hash >> 16, hash & 0xFFFFu, slot);
  return text;
}

bool Storage::isForeignBundle() {
#ifdef TOLVA_APP_ID
  return std::string(TOLVA_APP_ID) != appId;
#else
  return false;
#endif
}

std::optional<fs::path> Storage::quarantine(const fs::path& file) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as present.
  if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // "session.json" becomes "session.unreadable-<seconds>.json"; if that is taken, "-1", "-2" and
  // so on follow the seconds.
  std::string stem = file.stem().string() + ".unreadable-" + std::to_string(seconds);
  auto folder = file.parent_path();
  for (int n = 0; n < 1000; ++n) {
    auto target = folder / (stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".json");
    // link + unlink never replaces an existing file, unlike rename. A link itself is linked, not followed.
    if (::link(file.c_str(), target.c_str()) == 0) {
      ::unlink(file.c_str());
      return target;
    }
    // A folder cannot be linked: it is renamed, again without replacing anything.
    if (errno == EPERM && ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return target;
    // errno may come from either call: a taken name moves on to the next number, any other error
    // gives up.
    if (errno != EEXIST) break;
  }
  return std::nullopt;
}

}  // namespace tolva
