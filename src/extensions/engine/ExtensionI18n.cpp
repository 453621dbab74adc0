#include "extensions/engine/ExtensionI18n.h"

#include <algorithm>
#include <glib.h>
#include <map>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionLocales.h"

namespace tolva {

ExtensionI18n::ExtensionI18n(ExtensionContexts& contexts, std::function<std::vector<std::string>()> acceptLanguages)
    : contexts_(contexts), acceptLanguages_(std::move(acceptLanguages)) {}

std::string ExtensionI18n::uiLanguage(const ExtensionContext& context) {
  auto language = context.extension().locales().uiLocale();
  std::replace(language.begin(), language.end(), '_', '-');
  return language.empty() ? std::string("en") : language;
}

void ExtensionI18n::pageData(const ExtensionContext& context, nlohmann::json& data) {
  const auto& locales = context.extension().locales();
  nlohmann::json messages = nlohmann::json::object();
  for (const auto& [name, text] : locales.templates()) messages[name] = text;
  data["i18n"] = {{"messages", std::move(messages)}, {"uiLanguage", uiLanguage(context)}};
}

nlohmann::json ExtensionI18n::detectLanguage(const std::string& text) {
  // Scripts that belong to one language; Latin, Cyrillic, Arabic and Han are shared by many and say
  // nothing on their own.
  struct Script {
    GUnicodeScript script;
    const char* language;
  };
  static const Script scripts[] = {
      {G_UNICODE_SCRIPT_HIRAGANA, "ja"}, {G_UNICODE_SCRIPT_KATAKANA, "ja"},  {G_UNICODE_SCRIPT_HANGUL, "ko"},
      {G_UNICODE_SCRIPT_GREEK, "el"},    {G_UNICODE_SCRIPT_HEBREW, "he"},    {G_UNICODE_SCRIPT_THAI, "th"},
      {G_UNICODE_SCRIPT_ARMENIAN, "hy"}, {G_UNICODE_SCRIPT_GEORGIAN, "ka"},  {G_UNICODE_SCRIPT_KHMER, "km"},
      {G_UNICODE_SCRIPT_LAO, "lo"},      {G_UNICODE_SCRIPT_TAMIL, "ta"},     {G_UNICODE_SCRIPT_TELUGU, "te"},
      {G_UNICODE_SCRIPT_KANNADA, "kn"},  {G_UNICODE_SCRIPT_MALAYALAM, "ml"}, {G_UNICODE_SCRIPT_GUJARATI, "gu"},
      {G_UNICODE_SCRIPT_SINHALA, "si"},  {G_UNICODE_SCRIPT_ETHIOPIC, "am"},  {G_UNICODE_SCRIPT_TIBETAN, "bo"},
  };
  std::map<std::string, size_t> counts;
  size_t letters = 0;
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
      const gunichar c = g_utf8_get_char(p);
      if (!g_unichar_isalpha(c)) continue;
      ++letters;
      const auto script = g_unichar_get_script(c);
      const auto* found = std::find_if(std::begin(scripts), std::end(scripts), [&](const Script& s) { return s.script == script; });
      // Kanji among kana is Japanese.
      if (found != std::end(scripts))
        ++counts[found->language];
      else if (script == G_UNICODE_SCRIPT_HAN)
        ++counts["han"];
    }
  if (counts.count("ja")) counts["ja"] += counts["han"];
  counts.erase("han");
  nlohmann::json languages = nlohmann::json::array();
  std::vector<std::pair<std::string, size_t>> ranked(counts.begin(), counts.end());
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  size_t covered = 0;
  for (const auto& [language, count] : ranked) {
    const int percentage = static_cast<int>(count * 100 / std::max<size_t>(letters, 1));
    if (percentage == 0) continue;
    covered += count;
    languages.push_back({{"language", language}, {"percentage", percentage}});
  }
  if (languages.empty()) return {{"isReliable", false}, {"languages", {{{"language", "und"}, {"percentage", 100}}}}};
  return {{"isReliable", covered * 10 >= letters * 8}, {"languages", std::move(languages)}};
}

void ExtensionI18n::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  const auto& args = call.args.is_array() ? call.args : nlohmann::json::array();
  const auto& method = call.method;
  if (method == "getMessage") {
    if (args.empty() || !args[0].is_string())
      return reply(nullptr, std::string("Error in invocation of i18n.getMessage(string messageName, optional any "
                                        "substitutions, optional object options): No matching signature."));
    std::vector<std::string> substitutions;
    auto text = [](const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); };
    if (args.size() > 1 && args[1].is_array()) {
      for (const auto& item : args[1]) substitutions.push_back(text(item));
    } else if (args.size() > 1 && !args[1].is_null()) {
      substitutions.push_back(text(args[1]));
    }
    if (substitutions.size() > 9) substitutions.resize(9);  // only $1…$9 exist
    auto message = context->extension().locales().message(args[0].get<std::string>(), substitutions);
    if (args.size() > 2 && args[2].is_object() && args[2].value("escapeLt", false)) {
      std::string escaped;
      for (const char c : message) escaped += c == '<' ? std::string("&lt;") : std::string(1, c);
      message = std::move(escaped);
    }
    return reply(message, std::nullopt);
  }
  if (method == "getUILanguage") return reply(uiLanguage(*context), std::nullopt);
  if (method == "getAcceptLanguages") {
    auto languages = acceptLanguages_ ? acceptLanguages_() : std::vector<std::string>{};
    if (languages.empty()) languages.push_back(uiLanguage(*context));
    return reply(languages, std::nullopt);
  }
  if (method == "detectLanguage") {
    if (args.empty() || !args[0].is_string())
      return reply(nullptr, std::string("Error in invocation of i18n.detectLanguage(string text, optional function "
                                        "callback): No matching signature."));
    return reply(detectLanguage(args[0].get<std::string>()), std::nullopt);
  }
  reply(nullptr, "i18n." + method + " is not a function.");
}

}  // namespace tolva
