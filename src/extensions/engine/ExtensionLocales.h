#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolva {

// An extension's translated messages from _locales/<locale>/messages.json. A message is looked up in the
// interface language, then in that language without its region, then in the default locale.
class ExtensionLocales {
 public:
  // Reads the catalogues for the language (e.g. "ru", "pt-BR") and the default locale. Problems with the
  // folder go to errors; an empty default locale with no _locales folder is no localisation at all.
  static ExtensionLocales read(const std::filesystem::path& folder, const std::string& defaultLocale,
                               const std::string& language, std::vector<std::string>& errors);

  // The message's text with its placeholders and $1…$9 filled from substitutions; empty when unknown.
  // Names are compared without regard to case.
  std::string message(const std::string& name, const std::vector<std::string>& substitutions = {}) const;
  // Every message name (lower-case, the predefined @@ ones included) with its text once the named
  // placeholders are filled in; "$1"…"$9" and "$$" are left for fill(). Pages answer getMessage from it.
  std::map<std::string, std::string> templates() const;
  // A template with $1…$9 taken from substitutions (missing ones give nothing) and "$$" as a dollar sign.
  static std::string fill(const std::string& text, const std::vector<std::string>& substitutions);
  // Replaces every __MSG_name__ in the text.
  std::string substitute(const std::string& text) const;

  // The interface language in the extensions' spelling ("ru", "pt_BR"), or the default locale when the
  // language given was none.
  const std::string& uiLocale() const { return uiLocale_; }
  void setExtensionId(std::string id) { extensionId_ = std::move(id); }
  // The locale folders the extension ships.
  const std::vector<std::string>& available() const { return available_; }

 private:
  struct Message {
    std::string text;
    std::map<std::string, std::string> placeholders;  // lower-case name → content
  };
  using Catalogue = std::map<std::string, Message>;  // lower-case name → message
  // file is relative to the extension folder.
  // The message's template, or nullopt when there is no such message.
  std::optional<std::string> templateOf(const std::string& lowerName) const;
  static bool readCatalogue(const std::filesystem::path& folder, const std::string& file, Catalogue& into,
                            std::string& error);

  std::vector<Catalogue> chain_;  // most preferred first
  std::string uiLocale_;
  std::string extensionId_;
  std::vector<std::string> available_;
};

}  // namespace tolva
