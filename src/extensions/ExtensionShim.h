#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/engine/ChromeIdentity.h"

namespace tolva {

// The script put in front of every script of an installed extension, as this program ships it: a
// template (the ".js" files of resources/extensions/shim/ in name order, joined by line feeds) with four
// facts about the extension still to fill in, and the passkey page script that goes beside it. The
// version names this pair, so a folder prepared by another build (or in the other mode) is prepared again.
class ExtensionShim {
 public:
  static constexpr const char* eventsPlaceholder = "__VARNEL_EVENTS__";
  static constexpr const char* scriptsPlaceholder = "__VARNEL_SCRIPTS__";
  static constexpr const char* chromePlaceholder = "__VARNEL_CHROME__";
  static constexpr const char* verbosePlaceholder = "__VARNEL_VERBOSE__";
  static constexpr const char* chromeVersion = ChromeIdentity::version;
  static constexpr const char* shimFile = "tolva-shim.js";
  static constexpr const char* passkeyFile = "tolva-passkeys.js";
  // The first and last lines around a copy of the shim inlined into a classic worker.
  static constexpr const char* headerLine = "/* Tolva: Chrome APIs WebKit lacks, filled in (ExtensionShims) */";
  static constexpr const char* endLine = "/* Tolva: end of shim */";

  // `testRun` makes the shim verbose and gives the version its "-test" ending.
  ExtensionShim(std::string shimTemplate, std::string passkeyScript, bool testRun);

  // The program's own, read once from its resources (TOLVA_RESOURCES overrides where they are).
  static const ExtensionShim& program();
  // The template as the program ships it: every ".js" file of the folder, by name, joined with "\n".
  static std::string readTemplate(const std::filesystem::path& folder);

  const std::string& shimTemplate() const { return template_; }
  const std::string& passkeyScript() const { return passkeys_; }
  // The first 16 hex digits of the SHA-256 of the template followed by the passkey script, plus "-test"
  // in a test run.
  const std::string& version() const { return version_; }
  bool testRun() const { return testRun_; }

  // The template filled for the extension in `folder`. Never fails: what cannot be read counts as
  // nothing (events) or as not empty (scripts).
  std::string source(const std::filesystem::path& folder) const;

  // The events the text mentions as "<namespace>.<onEvent>" (the last name before the event), each once.
  static std::vector<std::string> eventsIn(const std::string& text);
  // What an earlier run of the preparation inlined in front of a worker's text is left out.
  static std::string withoutInlinedShim(const std::string& text);
  // Sorted and written as a compact JSON array with "/" written as "\/"; "[]" when it cannot be written.
  static std::string jsonList(std::vector<std::string> items);

 private:
  std::string template_;
  std::string passkeys_;
  bool testRun_;
  std::string version_;
};

}  // namespace tolva
