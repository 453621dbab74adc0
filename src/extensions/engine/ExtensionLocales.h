#pragma once
#include <filesystem>
#include <map>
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
  static bool readCatalogue(const std::filesystem::path& folder, const std::string& file, Catalogue& into,
                            std::string& error);

  std::vector<Catalogue> chain_;  // most preferred first
  std::string uiLocale_;
  std::string extensionId_;
  std::vector<std::string> available_;
};

}  // namespace tolva
