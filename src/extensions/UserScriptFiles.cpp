/*
 * Turns user script records into JavaScript files in a subfolder of the extension and keeps two
 * JSON files beside them. file builds the text with wrappedScript, names it with nameFor and
 * writes it unless a regular file has that name; save stores the list, calls file for each script
 * and then sweeps out old script files. A folder that can't be made or a write that fails raises
 * Failure, which save catches for single scripts. The object holds only the folder's path, so each
 * call reads the state from disk again.
 */
#include "extensions/UserScriptFiles.h"

#include <glib.h>

#include <chrono>
#include <set>
#include <system_error>

#include "core/AtomicFile.h"
#include "core/JsonText.h"
#include "extensions/ExtensionFolderFiles.h"
#include "extensions/ExtensionPreparation.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tolva {

namespace {

// Globs as the wrapper's JSON: a list of texts only; anything else would break the page's check, so it
// counts as none.
std::string globsText(const json& script, const char* key) {
  const auto found = script.find(key);
  if (found == script.end() || !found->is_array()) return "[]";
  for (const auto& glob : *found)
    if (!glob.is_string()) return "[]";
  // JSON text is also a JavaScript array literal, so it goes into the wrapper as it is, quotes
  // included.
  return found->dump();
}

// The stored JSON of a file of ours; none when it is missing, a link, or not JSON.
std::optional<json> readJson(const fs::path& folder, const std::string& relative) {
  const auto file = ExtensionPreparation::file(relative, folder);
  if (!file) return std::nullopt;
  const auto bytes = AtomicFile::read(*file);
  if (!bytes) return std::nullopt;
  json parsed = JsonText::parse(*bytes);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace

std::string UserScriptFiles::nameFor(const std::string& text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  // The string belongs to the checksum, so it is copied before the free below.
  std::string hex = g_checksum_get_string(sum);
  g_checksum_free(sum);
  // Half of each 64-digit hash is more than is kept: 16 digits, which makes each name 22
  // characters long.
  return std::string(scriptPrefix) + hex.substr(0, 16) + ".js";
}

std::string UserScriptFiles::wrappedScript(const json& script) const {
  std::string body;
  const auto js = script.is_object() ? script.find("js") : script.end();
  if (script.is_object() && js != script.end() && js->is_array())
    for (const auto& source : *js) {
      if (!source.is_object()) continue;
      // Text in "code" wins over "file" when an entry has both; an entry with neither adds
      // nothing.
      if (auto code = source.find("code"); code != source.end() && code->is_string()) {
        // The line break ends a trailing // comment, and the semicolon keeps a next source that
        // starts with "(" from being read as a call.
        body += code->get<std::string>() + "\n;\n";
      } else if (auto file = source.find("file"); file != source.end() && file->is_string()) {
        // Only a file inside the extension's folder, reached without links, is read.
        const auto found = ExtensionPreparation::file(file->get<std::string>(), folder_);
        // A file that is refused or can't be read as text is left out without an error; the other
        // sources still run.
        if (!found) continue;
        if (auto text = ExtensionFolderFiles::utf8Text(*found)) body += *text + "\n;\n";
      }
    }
  const json empty = json::object();
  const json& fields = script.is_object() ? script : empty;
  const auto world = fields.find("world");
  // Just the exact text "MAIN" selects the page's world; a missing or different value gets the
  // reduced chrome object.
  const bool pageWorld = world != fields.end() && world->is_string() && world->get<std::string>() == "MAIN";

  std::string text;
  text += "/* Tolva: a user script (chrome.userScripts) */\n";
  // A labelled block, so that break can leave it when the globs refuse the address. Top-level
  // const and let of the sources stay inside it.
  text += "varnel_user_script: {\n";
  text += "  const __varnelHref = location.href;\n";
  text += "  const __varnelGlob = (g) => new RegExp(\"^\" + g.replace(/[.+^${}()|[\\]\\\\]/g, \"\\\\$&\")"
          ".replace(/\\*/g, \".*\").replace(/\\?/g, \".\") + \"$\");\n";
  text += "  const __varnelIn = " + globsText(fields, "includeGlobs") + ", __varnelOut = " +
          globsText(fields, "excludeGlobs") + ";\n";
  // An empty include list sets no limit, and an exclude match wins over an include match.
  text += "  if ((__varnelIn.length && !__varnelIn.some((g) => __varnelGlob(g).test(__varnelHref))) || "
          "__varnelOut.some((g) => __varnelGlob(g).test(__varnelHref))) break varnel_user_script;\n";
  if (!pageWorld) {
    text += "  const chrome = (() => {\n";
    // globalThis is needed: plain chrome here would name the const still being initialised and
    // throw.
    text += "    const runtime = globalThis.chrome.runtime;\n";
    text += "    return { runtime: {\n";
    text += "      id: runtime.id, getURL: (path) => runtime.getURL(path), get lastError() { return runtime.lastError; },\n";
    text += "      sendMessage: (message, ...rest) => runtime.sendMessage({ __varnelUserScript: true, message }, "
            "...rest.filter((r) => typeof r === \"function\" || (r && typeof r === \"object\"))),\n";
    // The prefix sets these ports apart as the mark does for messages: connect({name: "a"}) opens
    // "varnel-us:a".
    text += "      connect: (info) => runtime.connect({ ...(info || {}), name: \"varnel-us:\" + ((info && info.name) || \"\") }),\n";
    text += "    } };\n";
    text += "  })();\n";
    text += "  const browser = chrome;";
  }
  text += "\n" + body + "\n}";
  return text;
}

void UserScriptFiles::makeFolder() const {
  // The folder may come with the extension's own files: a link there could lead anywhere.
  std::error_code ec;
  // symlink_status looks at the entry itself, where status would report a linked folder as a plain
  // one. A missing folder passes both tests and is made below.
  const auto status = fs::symlink_status(own(), ec);
  if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_directory(status)))
    throw Failure("The user scripts' folder of the extension is not a plain folder");
  if (!ExtensionPreparation::file(folderName, folder_) || !AtomicFile::ensureFolder(own()))
    throw Failure("Couldn't make the user scripts' folder of the extension");
}

void UserScriptFiles::writeFile(const fs::path& file, const std::string& text) const {
  auto written = AtomicFile::write(file, text);
  if (!written) throw Failure("Couldn't write " + file.filename().string() + ": " + written.error().message);
}

std::string UserScriptFiles::file(const json& script) const {
  const std::string text = wrappedScript(script.is_object() ? script : json::object());
  // The name covers the wrapper too, so a changed glob or world gives a new file; the old one
  // stays until save sweeps it.
  const std::string name = nameFor(text);
  makeFolder();
  std::error_code ec;
  // A file of this name holds this text already; a link of this name is replaced, never written through.
  const auto status = fs::symlink_status(own() / name, ec);
  if (!fs::is_regular_file(status)) writeFile(own() / name, text);
  return std::string(folderName) + "/" + name;
}

json UserScriptFiles::list() const {
  auto stored = readJson(folder_, std::string(folderName) + "/" + listFile);
  return stored ? *stored : json::array();
}

void UserScriptFiles::save(const json& scripts) const {
  const json list = scripts.is_array() ? scripts : json::array();
  makeFolder();
  // The list is written first: if that throws, no script file has been added or removed.
  writeFile(own() / listFile, list.dump());
  std::set<std::string> kept;
  for (const auto& script : list) {
    try {
      kept.insert(fs::path(file(script)).filename().string());
    } catch (const Failure&) {
      // That one script stays without a file; the rest are made.
    }
  }
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  // The error_code forms end the loop on a failure instead of throwing, so leftovers wait for the
  // next save.
  for (fs::directory_iterator it(own(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names without the script prefix are passed over, which keeps the two JSON files out of the
    // sweep.
    if (!name.starts_with(scriptPrefix) || kept.count(name)) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    // A file written 30 seconds ago stays, one of 61 seconds goes. A file whose time can't be read
    // is treated as old.
    if (!timeError && now - written <= std::chrono::seconds(keepSeconds)) continue;
    std::error_code removeError;
    fs::remove(it->path(), removeError);
  }
}

json UserScriptFiles::worlds() const {
  auto stored = readJson(folder_, std::string(folderName) + "/" + worldsFile);
  if (!stored || !stored->is_array()) return json::array();
  for (const auto& world : *stored)
    if (!world.is_object()) return json::array();
  return *stored;
}

void UserScriptFiles::configureWorld(const json& properties) const {
  const json given = properties.is_object() ? properties : json::object();
  // A missing or non-text worldId reads as an empty id, so configurations without one replace each
  // other.
  const auto idOf = [](const json& world) {
    const auto id = world.find("worldId");
    return id != world.end() && id->is_string() ? id->get<std::string>() : std::string();
  };
  const std::string id = idOf(given);
  json kept = json::array();
  for (const auto& world : worlds())
    if (idOf(world) != id) kept.push_back(world);
  const auto reset = given.find("reset");
  // With a and b stored, configuring a leaves b, a; with reset it leaves b. Only a boolean true
  // resets, not the text "true" or a 1.
  if (!(reset != given.end() && reset->is_boolean() && reset->get<bool>())) kept.push_back(given);
  makeFolder();
  writeFile(own() / worldsFile, kept.dump());
}

}  // namespace tolva
