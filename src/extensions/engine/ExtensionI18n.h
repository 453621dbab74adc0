#pragma once
#include <functional>
#include <string>
#include <vector>

#include "extensions/engine/ExtensionCall.h"

namespace tolva {

class ExtensionContext;
class ExtensionContexts;

// chrome.i18n over the extension's own catalogues (ExtensionLocales). getMessage and getUILanguage are
// synchronous in pages, so pages answer them from pageData(); the browser answers them too, and
// getAcceptLanguages and detectLanguage.
class ExtensionI18n : public ExtensionApi {
 public:
  // acceptLanguages gives the browser's preferred languages ("ru", "en-US"); none: the interface language.
  ExtensionI18n(ExtensionContexts& contexts, std::function<std::vector<std::string>()> acceptLanguages = {});

  bool answers(const std::string& space) const override { return space == "i18n"; }
  void call(const ExtensionCall& call, ExtensionReply reply) override;

  // What an extension's pages get at start: {"i18n": {"messages": {name: template}, "uiLanguage": "en-US"}}.
  static void pageData(const ExtensionContext& context, nlohmann::json& data);
  // The interface language in Chrome's spelling ("pt-BR").
  static std::string uiLanguage(const ExtensionContext& context);
  // {isReliable, languages: [{language, percentage}]}, highest first; no languages when none is recognised.
  static nlohmann::json detectLanguage(const std::string& text);

 private:
  ExtensionContexts& contexts_;
  std::function<std::vector<std::string>()> acceptLanguages_;
};

}  // namespace tolva
