#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tolva {

class Defaults;

// The interface language. Texts come from the gettext domain "tolva" (English text as the key); the
// chosen language picks the catalogue, and a language without one shows the English text.
class InterfaceLanguage {
 public:
  enum class Choice { system, en, ru };

  static const char* rawValue(Choice choice);
  static std::optional<Choice> fromRaw(const std::string& raw);  // exact raw values only
  static const std::vector<Choice>& all();
  // "en", "ru", or nullopt when the interface follows the system.
  static std::optional<std::string> codeOf(Choice choice);

  // The process-wide language code every lookup follows; nullopt follows the system.
  static const std::optional<std::string>& chosenCode();
  static void setChosenCode(std::optional<std::string> code);

  // At start, before the toolkit starts: the stored "tongue" becomes the chosen code and is applied.
  static void restore();
  static void restore(const Defaults& store);
  // Points gettext (and the toolkit's own texts, through LANGUAGE) at the language, or back at the
  // system's when nullopt.
  static void applyCode(const std::optional<std::string>& code);

  // The language code numbers and dates are formatted for: the chosen code, else the system's.
  static std::string locale();

  // In a relaunched instance: waits (briefly) for the instance that started it to exit, so the new one
  // can take the application's bus name. Call before the application registers.
  static void awaitPredecessor();

  // Menu titles that stand for fixed keys in either language ("Файл" → "File"), for the top level or
  // for submenu items at any depth; nullopt for any other title.
  static std::optional<std::string> menuKey(const std::string& title, bool topLevel);
  // The title in the interface language when it is one of those, else the title unchanged.
  static std::string retitled(const std::string& title, bool topLevel);
};

// Every user-visible text goes through tr(): the English text is the key, and a text missing from the
// catalogue of the interface language shows as the English text.
std::string tr(const std::string& key);
// Fills "%@", "%s", "%d", "%ld", "%lld", "%u" and positional "%1$@"-style markers with the arguments in
// order (callers format numbers themselves); "%%" is a percent sign.
std::string tr(const std::string& key, const std::vector<std::string>& args);
// The plural form of the interface language for n, its one marker filled with n.
std::string trn(const char* one, const char* many, long long n);
// The same with more arguments after n, filled in order after it ("%lld passwords from %@").
std::string trn(const char* one, const char* many, long long n, const std::vector<std::string>& more);

}  // namespace tolva
