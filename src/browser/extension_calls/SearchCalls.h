#pragma once
#include <functional>
#include <optional>
#include <string>

#include "browser/extension_calls/BrowserCallGroup.h"

namespace tolva {

class Browser;

// search.query: a search for the text with the person's search engine, in a new selected tab for the
// dispositions "NEW_TAB" and "NEW_WINDOW", else where a bookmark opens (the current tab, or a new one
// while Ctrl is held). The text is always searched for, never opened as an address: an extension cannot
// send the browser to a file, data or script address this way.
class SearchCalls : public BrowserCallGroup {
 public:
  // `newTabHeld`: whether the key that opens bookmarks in a new tab is held now.
  explicit SearchCalls(std::function<bool()> newTabHeld) : newTabHeld_(std::move(newTabHeld)) {}

  void call(const BrowserCall& call, ExtensionReply reply) override;

  // The search address for a text, only ever a web address; none for a text nothing can be searched for.
  static std::optional<std::string> searchFor(const Browser& browser, const std::string& text);

 private:
  std::function<bool()> newTabHeld_;
};

}  // namespace tolva
