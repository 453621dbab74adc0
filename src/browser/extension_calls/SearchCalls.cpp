#include "browser/extension_calls/SearchCalls.h"

#include "browser/Browser.h"
#include "browser/extension_calls/BrowserCall.h"
#include "browser/extension_calls/BrowserCallDispatcher.h"

using nlohmann::json;

namespace tolva {

std::optional<std::string> SearchCalls::searchFor(const Browser& browser, const std::string& text) {
  auto url = browser.address.engineURL(text);
  // The engine's template is checked where it is set; checked again here, where an extension drives it.
  if (!url || !(url->starts_with("https://") || url->starts_with("http://"))) return std::nullopt;
  return url;
}

void SearchCalls::call(const BrowserCall& call, ExtensionReply reply) {
  if (call.api != "search.query") return reply(nullptr, BrowserCallDispatcher::unavailable(call.api));
  const json& options = call.first();
  const std::string text = options.is_object() && options.contains("text") && options["text"].is_string()
                               ? options["text"].get<std::string>()
                               : std::string();
  const std::string disposition = options.is_object() && options.contains("disposition") && options["disposition"].is_string()
                                      ? options["disposition"].get<std::string>()
                                      : std::string();
  Browser& browser = call.browser;
  if (auto url = searchFor(browser, text)) {
    // There is only one window: a new window is a new tab.
    if (disposition == "NEW_TAB" || disposition == "NEW_WINDOW")
      browser.openTab(*url, Focus::select, Placement::afterCurrent, browser.current());
    else
      browser.bookmarkActions.openBookmark(*url, newTabHeld_ && newTabHeld_());
  }
  reply(nullptr, std::nullopt);
}

}  // namespace tolva
