/*
 * Builds the shim script for one extension folder from a template shared by the whole program. The
 * template is joined from script parts and, together with the passkey script, hashed into the
 * version that tells prepared folders apart. For each folder, source() scans the script files for
 * event names and paths, then fills these into the template's placeholders as JSON lists. Lists
 * and parts are sorted, so the result does not depend on the order in which the file system
 * returns entries.
 */
#include "extensions/ExtensionShim.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/ProgramFiles.h"
#include "core/Storage.h"
#include "extensions/ExtensionFolderFiles.h"

namespace fs = std::filesystem;

namespace tolva {

namespace {

// GLib's digest, not the crypto library's: this runs as the program starts, and the crypto library's first
// use sets up its providers (megabytes, milliseconds) that a first window has no other need of.
std::string digestPrefix(const std::string& bytes) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  // Keeps 16 of the 64 hex digits. The fallback covers a null result, which g_free also accepts.
  std::string out = hex ? std::string(hex).substr(0, 16) : "0000000000000000";
  g_free(hex);
  return out;
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWordChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text; otherwise replacing "/" with "\/" would find its
  // own slash again and never end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::filesystem::path resourceFolder() {
  if (const char* dir = std::getenv("TOLVA_RESOURCES")) return dir;
  return ProgramFiles::resources();
}

}  // namespace

ExtensionShim::ExtensionShim(std::string shimTemplate, std::string passkeyScript, bool testRun)
    : template_(std::move(shimTemplate)), passkeys_(std::move(passkeyScript)), testRun_(testRun) {
  // The suffix makes test and ordinary runs differ in version even with equal scripts, as the
  // generated shim differs between them.
  version_ = digestPrefix(template_ + passkeys_) + (testRun_ ? "-test" : "");
}

const ExtensionShim& ExtensionShim::program() {
  static const ExtensionShim shim = [] {
    const fs::path folder = resourceFolder();
    return ExtensionShim(readTemplate(folder / "extensions" / "shim"),
                         AtomicFile::read(folder / "passkey-page.js").value_or(""), Storage::isProbe());
  }();
  return shim;
}

std::string ExtensionShim::readTemplate(const fs::path& folder) {
  std::vector<fs::path> parts;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code, so that one entry whose type cannot be read is skipped without ending
    // the loop.
    std::error_code kind;
    if (it->path().extension() == ".js" && it->is_regular_file(kind) && !kind) parts.push_back(it->path());
  }
  // File names decide the order in which the parts are joined, and through the joined text also
  // the version.
  std::sort(parts.begin(), parts.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += '\n';
    text += AtomicFile::read(parts[i]).value_or("");
  }
  return text;
}

std::vector<std::string> ExtensionShim::eventsIn(const std::string& text) {
  // "\.([a-zA-Z]+)\.(on[A-Z][A-Za-z]+)\b", scanned by hand: the letter runs are taken whole, as the
  // greedy pattern takes them.
  std::set<std::string> found;
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (text[i] != '.') {
      ++i;
      continue;
    }
    size_t k = i + 1;
    while (k < size && isLetter(text[k])) ++k;
    const size_t m = k + 1;
    if (k > i + 1 && k < size && text[k] == '.' && m + 2 < size && text.compare(m, 2, "on") == 0 &&
        text[m + 2] >= 'A' && text[m + 2] <= 'Z') {
      size_t e = m + 3;
      while (e < size && isLetter(text[e])) ++e;
      // At least one letter must follow the capital, and no digit or underscore may follow the
      // run. "chrome.tabs.onUpdated.addListener" yields "tabs.onUpdated", and scanning resumes at
      // the dot after it.
      if (e > m + 3 && (e == size || !isWordChar(text[e]))) {
        found.insert(text.substr(i + 1, k - i - 1) + "." + text.substr(m, e - m));
        i = e;
        continue;
      }
    }
    // Moves on by one character only, so the dot that ended this run can begin the next match, as
    // in "browser.chrome.tabs.onCreated".
    ++i;
  }
  return {found.begin(), found.end()};
}

// Cuts off an inlined shim so that event names in the shim's own code are not taken for the
// extension's. Text lacking either marker line comes back whole.
std::string ExtensionShim::withoutInlinedShim(const std::string& text) {
  if (text.rfind(headerLine, 0) != 0) return text;
  const size_t end = text.find(endLine);
  if (end == std::string::npos) return text;
  return text.substr(end + std::char_traits<char>::length(endLine));
}

std::string ExtensionShim::jsonList(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string text;
  try {
    // Throws when an item is not valid UTF-8, which a file name can be; the whole list then
    // becomes empty.
    text = nlohmann::json(items).dump();
  } catch (const nlohmann::json::exception&) {
    return "[]";
  }
  // Every "/" sits inside a string here.
  replaceAll(text, "/", "\\/");
  return text;
}

std::string ExtensionShim::source(const fs::path& folder) const {
  std::set<std::string> events;
  std::vector<std::string> scripts;
  std::string root = folder.lexically_normal().generic_string();
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  for (const fs::path& file : ExtensionFolderFiles::list(folder)) {
    if (file.extension() != ".js") continue;
    const auto text = ExtensionFolderFiles::utf8Text(file);
    if (text && file.filename() != shimFile)
      for (auto& event : eventsIn(withoutInlinedShim(*text))) events.insert(std::move(event));
    // With the root "/ext/a", the file "/ext/a/js/bg.js" becomes "/js/bg.js". The check below
    // restores the slash when the root is "/" itself.
    std::string relative = file.lexically_normal().generic_string().substr(root.size());
    if (relative.empty() || relative[0] != '/') relative = "/" + relative;
    // A script holding nothing but white space is marked with a leading "-", as in "-/empty.js";
    // one that cannot be read as UTF-8 is listed unmarked.
    scripts.push_back((text && blank(*text) ? "-" : "") + relative);
  }
  std::string out = template_;
  replaceAll(out, eventsPlaceholder, jsonList({events.begin(), events.end()}));
  replaceAll(out, scriptsPlaceholder, jsonList(std::move(scripts)));
  replaceAll(out, chromePlaceholder, chromeVersion);
  replaceAll(out, verbosePlaceholder, testRun_ ? "true" : "false");
  return out;
}

}  // namespace tolva
