/*
 * Answers i18n calls from an extension's message catalogues and prepares the same data for its
 * pages. call() looks up the caller's context first, then picks a branch by method name, checks
 * the arguments and replies; each path through it replies exactly once. uiLanguage() is shared by
 * the page data, getUILanguage and the fallback for getAcceptLanguages.
 */
#include "extensions/engine/ExtensionI18n.h"

#include <algorithm>
#include <glib.h>
#include <map>

#include "extensions/engine/Extension.h"
#include "extensions/engine/ExtensionContext.h"
#include "extensions/engine/ExtensionContexts.h"
#include "extensions/engine/ExtensionLocales.h"
#include "platform/LanguageRecognizer.h"

namespace tolva {

ExtensionI18n::ExtensionI18n(ExtensionContexts& contexts, std::function<std::vector<std::string>()> acceptLanguages)
    : contexts_(contexts), acceptLanguages_(std::move(acceptLanguages)) {}

std::string ExtensionI18n::uiLanguage(const ExtensionContext& context) {
  // Locale names use an underscore, so "pt_BR" becomes "pt-BR"; an empty name falls back to "en".
  auto language = context.extension().locales().uiLocale();
  std::replace(language.begin(), language.end(), '_', '-');
  return language.empty() ? std::string("en") : language;
}

void ExtensionI18n::pageData(const ExtensionContext& context, nlohmann::json& data) {
  const auto& locales = context.extension().locales();
  nlohmann::json messages = nlohmann::json::object();
  // Templates still hold "$1" to "$9" and "$$", since the substitutions are known only when the
  // page asks.
  for (const auto& [name, text] : locales.templates()) messages[name] = text;
  data["i18n"] = {{"messages", std::move(messages)}, {"uiLanguage", uiLanguage(context)}};
}

nlohmann::json ExtensionI18n::detectLanguage(const std::string& text) {
  // The browser's own recognizer: content scripts get the answer the extension's pages get.
  return LanguageRecognizer::detect(text);
}

void ExtensionI18n::call(const ExtensionCall& call, ExtensionReply reply) {
  const auto context = contexts_.context(call.sender.extensionId);
  if (!context) return reply(nullptr, std::string("Extension context invalidated."));
  // Arguments that aren't an array count as none, so the checks below refuse them where a string
  // is required.
  const auto& args = call.args.is_array() ? call.args : nlohmann::json::array();
  const auto& method = call.method;
  if (method == "getMessage") {
    if (args.empty() || !args[0].is_string())
      return reply(nullptr, std::string("Error in invocation of i18n.getMessage(string messageName, optional any "
                                        "substitutions, optional object options): No matching signature."));
    std::vector<std::string> substitutions;
    // A string goes in as it is, other values as JSON text: 5 gives "5" and true gives "true".
    auto text = [](const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); };
    // A lone value counts as a list of one; null means no substitutions.
    if (args.size() > 1 && args[1].is_array()) {
      for (const auto& item : args[1]) substitutions.push_back(text(item));
    } else if (args.size() > 1 && !args[1].is_null()) {
      substitutions.push_back(text(args[1]));
    }
    if (substitutions.size() > 9) substitutions.resize(9);  // only $1…$9 exist
    auto message = context->extension().locales().message(args[0].get<std::string>(), substitutions);
    if (args.size() > 2 && args[2].is_object() && args[2].value("escapeLt", false)) {
      std::string escaped;
      // Escaping runs on the finished message, so a "<" brought in by a substitution is escaped
      // too.
      for (const char c : message) escaped += c == '<' ? std::string("&lt;") : std::string(1, c);
      message = std::move(escaped);
    }
    return reply(message, std::nullopt);
  }
  if (method == "getUILanguage") return reply(uiLanguage(*context), std::nullopt);
  if (method == "getAcceptLanguages") {
    auto languages = acceptLanguages_ ? acceptLanguages_() : std::vector<std::string>{};
    // Both an unset callback and an empty list end here, so the caller gets at least one language.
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
