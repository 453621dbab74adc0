/*
 * Loads an extension's message catalogues and expands messages from them. read() builds chain_,
 * the catalogues from the most wanted locale to the default one, and lookups take the first
 * catalogue that has the name. Expansion has two stages: templateOf() replaces named placeholders,
 * and fill() then puts in "$1" to "$9". message() runs both, templates() stops after the first,
 * and substitute() applies message() to the "__MSG_name__" marks in a text. Names are stored in
 * lower case, so templateOf() must be given a lower-case key.
 */
#include "extensions/engine/ExtensionLocales.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "core/InterfaceLanguage.h"
#include "core/JsonText.h"
#include "extensions/engine/ExtensionFiles.h"
#include "core/AsciiText.h"

namespace tolva {
namespace {

// Locale folder names are "en", "en_GB", "pt_BR": letters, digits and underscores only, so a name never
// leaves _locales.
bool localeName(const std::string& name) {
  return !name.empty() && name.size() <= 16 &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

bool ExtensionLocales::readCatalogue(const std::filesystem::path& folder, const std::string& file, Catalogue& into,
                                     std::string& error) {
  ExtensionFiles::Refusal refusal = ExtensionFiles::Refusal::none;
  const auto opened = ExtensionFiles::openInside(folder, file, refusal);
  if (!opened.isOpen()) {
    error = "missing";
    return false;
  }
  const auto json = JsonText::parse(opened.readAll(), true);
  if (!json.is_object()) {
    error = "not a JSON object";
    return false;
  }
  for (const auto& [name, entry] : json.items()) {
    // An entry without a string message is skipped and doesn't fail the whole catalogue.
    if (!entry.is_object() || !entry.contains("message") || !entry["message"].is_string()) continue;
    Message message;
    message.text = entry["message"].get<std::string>();
    if (entry.contains("placeholders") && entry["placeholders"].is_object())
      for (const auto& [key, value] : entry["placeholders"].items())
        if (value.is_object() && value.contains("content") && value["content"].is_string())
          message.placeholders[AsciiText::lower(key)] = value["content"].get<std::string>();
    into[AsciiText::lower(name)] = std::move(message);
  }
  return true;
}

ExtensionLocales ExtensionLocales::read(const std::filesystem::path& folder, const std::string& defaultLocale,
                                        const std::string& language, std::vector<std::string>& errors) {
  ExtensionLocales locales;
  std::string wanted = language;
  std::replace(wanted.begin(), wanted.end(), '-', '_');
  // The interface locale is kept even when the extension has no catalogue for it; the default
  // stands in only when the wanted name isn't a valid locale name.
  locales.uiLocale_ = localeName(wanted) ? wanted : defaultLocale;
  const auto root = folder / "_locales";
  std::error_code ec;
  const bool hasFolder = std::filesystem::is_directory(root, ec);
  if (hasFolder)
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
      if (entry.is_directory(ec) && localeName(entry.path().filename().string()))
        locales.available_.push_back(entry.path().filename().string());
  std::sort(locales.available_.begin(), locales.available_.end());
  // From here on each early return leaves chain_ empty, so only the built-in "@@" names have text.
  if (defaultLocale.empty()) {
    if (hasFolder) errors.push_back(tr("Localization used, but default_locale wasn't specified in the manifest."));
    return locales;
  }
  if (!hasFolder) {
    errors.push_back(tr("Default locale was specified, but _locales subtree is missing."));
    return locales;
  }
  if (!localeName(defaultLocale) ||
      std::find(locales.available_.begin(), locales.available_.end(), defaultLocale) == locales.available_.end()) {
    errors.push_back(tr("Default locale is defined but default data couldn't be loaded."));
    return locales;
  }
  // For "pt-BR" with the default "en" the order is pt_BR, pt, en. A default already in the list
  // isn't added again, so "en-US" with "en" gives en_US, en.
  std::vector<std::string> order;
  if (localeName(wanted)) {
    order.push_back(wanted);
    if (const auto bar = wanted.find('_'); bar != std::string::npos) order.push_back(wanted.substr(0, bar));
  }
  if (std::find(order.begin(), order.end(), defaultLocale) == order.end()) order.push_back(defaultLocale);
  for (const auto& name : order) {
    if (std::find(locales.available_.begin(), locales.available_.end(), name) == locales.available_.end()) continue;
    Catalogue catalogue;
    std::string error;
    if (!readCatalogue(folder, "_locales/" + name + "/messages.json", catalogue, error)) {
      // Only the default locale has to be readable; another one that fails is passed over without
      // an error.
      if (name == defaultLocale) errors.push_back(tr("Catalog file is missing for locale %@.", {name}));
      continue;
    }
    locales.chain_.push_back(std::move(catalogue));
  }
  return locales;
}

std::optional<std::string> ExtensionLocales::templateOf(const std::string& key) const {
  if (key == "@@extension_id") return extensionId_;
  if (key == "@@ui_locale") return uiLocale_;
  if (key == "@@bidi_dir") return std::string("ltr");
  if (key == "@@bidi_reversed_dir") return std::string("rtl");
  if (key == "@@bidi_start_edge") return std::string("left");
  if (key == "@@bidi_end_edge") return std::string("right");
  const Message* found = nullptr;
  for (const auto& catalogue : chain_)
    if (auto it = catalogue.find(key); it != catalogue.end()) {
      found = &it->second;
      break;
    }
  if (!found) return std::nullopt;
  // $name$ is a placeholder whose content may hold $n; "$$" and "$n" are left for fill().
  std::string out;
  const auto& text = found->text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$') {
      // These pairs are copied whole and skipped, so the second "$" of "$$" can't open a
      // placeholder. With user set to "$1", "Hi $USER$, $$5" gives "Hi $1, $$5", which fill()
      // turns into "Hi you, $5" for the substitution "you".
      if (i + 1 < text.size() && (text[i + 1] == '$' || (text[i + 1] >= '1' && text[i + 1] <= '9'))) {
        out += text.substr(i, 2);
        ++i;
        continue;
      }
      const auto close = text.find('$', i + 1);
      if (close != std::string::npos && close > i + 1) {
        const auto placeholder = AsciiText::lower(text.substr(i + 1, close - i - 1));
        if (auto it = found->placeholders.find(placeholder); it != found->placeholders.end()) {
          out += it->second;
          i = close;
          continue;
        }
      }
    }
    // A "$" that opens no known placeholder is copied alone and the scan goes on just after it, so
    // in "$ 5 and $USER$" the real placeholder is still found.
    out += text[i];
  }
  return out;
}

std::string ExtensionLocales::fill(const std::string& text, const std::vector<std::string>& substitutions) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '$') {
      out += '$';
      ++i;
    } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const size_t n = text[i + 1] - '1';
      // A missing substitution leaves nothing behind. One digit is read, so "$12" is the first
      // substitution followed by "2"; inserted text isn't scanned again.
      if (n < substitutions.size()) out += substitutions[n];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string ExtensionLocales::message(const std::string& name, const std::vector<std::string>& substitutions) const {
  const auto found = templateOf(AsciiText::lower(name));
  // An unknown name and an empty message look the same to the caller: both give an empty string.
  return found ? fill(*found, substitutions) : std::string();
}

std::map<std::string, std::string> ExtensionLocales::templates() const {
  std::map<std::string, std::string> out;
  for (const char* name : {"@@extension_id", "@@ui_locale", "@@bidi_dir", "@@bidi_reversed_dir", "@@bidi_start_edge",
                           "@@bidi_end_edge"})
    out[name] = *templateOf(name);
  // Walking the chain in order keeps the entry of the most wanted locale, and built-in names
  // already in the map stay. The optional can be dereferenced because each name comes from the
  // chain itself.
  for (const auto& catalogue : chain_)
    for (const auto& [name, message] : catalogue)
      if (!out.count(name)) out[name] = *templateOf(name);
  return out;
}

std::string ExtensionLocales::substitute(const std::string& text) const {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto start = text.find("__MSG_", i);
    if (start == std::string::npos) break;
    // The name ends at the first "__", so "__MSG_a__b__" expands a and keeps "b__".
    const auto end = text.find("__", start + 6);
    if (end == std::string::npos) break;
    const auto name = text.substr(start + 6, end - start - 6);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '_' || c == '@';
    });
    out += text.substr(i, start - i);
    if (plain) {
      out += message(name);
      // The expansion went straight to out, so marks inside a message aren't expanded in turn.
      i = end + 2;
    } else {
      // Only the prefix is passed over, so the "__" that ended the rejected name can itself begin
      // the next mark.
      out += "__MSG_";
      i = start + 6;
    }
  }
  // A mark that is never closed also ends up here, and the rest is copied as it stands.
  out += text.substr(std::min(i, text.size()));
  return out;
}

}  // namespace tolva
